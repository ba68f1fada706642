/*
 * Turns a list of shifts into flat rows, with a day heading before each run of shifts opened on
 * the same local date. setHistory() filters and groups in one pass under a model reset, and data()
 * then tells the two kinds of row apart by the variant's type and makes the text on request.
 */
#include "modules/cash_register/presentation/shift_history_list_model.h"

#include "korvel_register_shared/money.h"
#include "modules/cash_register/application/register_report.h"
#include "modules/cash_register/presentation/report_widgets.h"
#include "shared/widgets/menu_row_delegate.h"

namespace korvel {

namespace {

// The sign tells the direction: 0 gives "Exacto", 150 cents over gets a leading plus, and a
// shortage is formatted as the negative amount it is.
QString differenceText(qint64 difference)
{
    if (difference == 0)
        return QStringLiteral("Exacto");
    return difference < 0 ? Money::format(difference) : QLatin1Char('+') + Money::format(difference);
}

QVariant shiftData(const CashRegister& shift, int role)
{
    const qint64 difference = shift.differenceCents.value_or(0);
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        // The explicit QString turns the concatenation into a plain string before it becomes a
        // QVariant.
        return QString(reportDateTime(shift.openedAt) + QStringLiteral(" · Caja ") + shortDeviceId(shift.deviceId));
    case MenuRowDelegate::SubtitleRole:
        return QString(QStringLiteral("Esperado: ") + Money::format(shift.expectedCashCents.value_or(0))
                       + QStringLiteral(" · Contado: ") + Money::format(shift.countedCashCents.value_or(0)));
    case MenuRowDelegate::BadgeRole:
        return differenceText(difference);
    case MenuRowDelegate::BadgeColourRole:
    case MenuRowDelegate::MonogramColourRole: {
        // Badge and monogram share one colour: green for 0, pink below it and blue above.
        const ReportTone tone = difference == 0 ? ReportTone::positive
            : difference < 0                    ? ReportTone::warning
                                                : ReportTone::accent;
        return toneColour(tone).name();
    }
    case MenuRowDelegate::MonogramRole:
        return QStringLiteral("$");
    default:
        return {};
    }
}

} // namespace

int ShiftHistoryListModel::rowCount(const QModelIndex& parent) const
{
    // A list has no children, so a valid parent must answer 0.
    return parent.isValid() ? 0 : int(_rows.size());
}

QVariant ShiftHistoryListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const auto& row = _rows[size_t(index.row())];
    if (const auto* shift = std::get_if<CashRegister>(&row))
        return shiftData(*shift, role);
    if (role == MenuRowDelegate::HeadingRole)
        return true;
    // The variant holds a date here, because shifts have already returned above.
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return spanishDayHeading(std::get<QDate>(row));
    return {};
}

Qt::ItemFlags ShiftHistoryListModel::flags(const QModelIndex& index) const
{
    // Without flags a heading can be neither selected nor activated.
    if (index.isValid() && index.row() < rowCount() && std::holds_alternative<QDate>(_rows[size_t(index.row())]))
        return Qt::NoItemFlags;
    return QAbstractListModel::flags(index);
}

// Relies on the history being sorted by opening time, or a day could get two headings. Two shifts
// of 4 March followed by one of 3 March give five rows: heading, shift, shift, heading, shift,
// with a shift count of 3.
void ShiftHistoryListModel::setHistory(const std::vector<CashRegister>& history, const std::optional<QDate>& day)
{
    beginResetModel();
    _rows.clear();
    _shiftCount = 0;
    std::optional<QDate> lastDay;
    for (const CashRegister& shift : history) {
        // The day is the local one: at UTC-6, an opening at 02:00 UTC on 5 March belongs to 4
        // March.
        const QDate opened = shift.openedAt.toLocalTime().date();
        if (day && opened != *day)
            continue;
        // An empty optional differs from any date, so the first shift listed always gets a
        // heading.
        if (opened != lastDay) {
            _rows.emplace_back(opened);
            lastDay = opened;
        }
        _rows.emplace_back(shift);
        ++_shiftCount;
    }
    endResetModel();
}

std::optional<CashRegister> ShiftHistoryListModel::shift(int row) const
{
    if (row < 0 || row >= rowCount())
        return std::nullopt;
    if (const auto* shift = std::get_if<CashRegister>(&_rows[size_t(row)]))
        return *shift;
    return std::nullopt;
}

} // namespace korvel
