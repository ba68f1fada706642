#pragma once

#include "../products/product_screens_fixture.h"
#include "modules/medicines/presentation/medicine_list_model.h"
#include "modules/medicines/presentation/medicines_screen.h"
#include "repositories/inventory_repository.h"
#include "repositories/medicine_repository.h"

#include <QDate>
#include <QListView>
#include <QPushButton>

namespace korvel::test {

/** The medicines tab over the shell fixture, signed in as the owner, with the medicines module on. */
class MedicinesScreenTest : public ProductScreensTest
{
protected:
    MedicinesScreenTest() { setModules({ModuleKey::batchesAndExpirations}); }

    MedicinesScreen* openScreen()
    {
        auto* screen = new MedicinesScreen(services);
        show(screen);
        screen->setFocus();
        EXPECT_TRUE(waitUntil([&] { return focusName() == QStringLiteral("medicineSearchLineEdit"); }));
        return screen;
    }

    Product addMedicine(const QString& name, const QString& code)
    {
        const Product product = addProduct(name, 5000, code);
        runAndWait([product](Repositories& r) { r.medicines().registerMedicine(product); });
        return product;
    }

    /** Receives a lot expiring @p days from today. */
    void receiveLot(const Product& product, const QString& lot, int days, double quantity)
    {
        runAndWait([product, lot, days, quantity](Repositories& r) {
            r.medicines().receiveBatch(product, lot, QDate::currentDate().startOfDay().addDays(days), quantity);
        });
    }

    double stock(const QString& productId)
    {
        return runAndWait([productId](Repositories& r) { return r.inventory().getProductQuantity(productId); });
    }

    std::vector<MedicineBatch> lots()
    {
        return runAndWait([](Repositories& r) {
            return r.database().connection().select<MedicineBatchesTable>(
                QStringLiteral("SELECT * FROM medicine_batches ORDER BY lot_number"));
        });
    }

    static MedicinesScreen* medicines(QWidget* screen) { return static_cast<MedicinesScreen*>(screen); }
    static MedicineListModel& model(QWidget* screen) { return medicines(screen)->model(); }

    /** The names of the medicines listed, in order. */
    static QStringList medicineNames(QWidget* screen)
    {
        QStringList names;
        for (const MedicineWithBatches& medicine : model(screen).medicines())
            names.append(medicine.product.name);
        return names;
    }

    /** The names of the medicines shown, in order, once there are @p count of them. */
    QStringList shownMedicines(QWidget* screen, qsizetype count)
    {
        EXPECT_TRUE(waitUntil([&] { return medicineNames(screen).size() == count; }));
        return medicineNames(screen);
    }

    /** The row whose KeyRole is @p key ("tile:<product id>", "lot:<lot id>"). */
    static QModelIndex rowOf(QWidget* screen, const QString& key)
    {
        return model(screen).index(model(screen).rowOf(key));
    }

    /** Puts the keyboard on the list's row @p row and presses @p key there. */
    void pressOnRow(QWidget* screen, const QModelIndex& row, Qt::Key key = Qt::Key_Space)
    {
        ASSERT_TRUE(row.isValid());
        QListView* list = medicines(screen)->list();
        list->setFocus(Qt::TabFocusReason);
        list->setCurrentIndex(row);
        QTest::keyClick(list, key);
    }

    /** The visible button of @p screen named @p name, or nullptr. */
    QPushButton* shownButton(QWidget* screen, const QString& name)
    {
        auto* button = screen->findChild<QPushButton*>(name);
        return button && button->isVisibleTo(screen) ? button : nullptr;
    }

    /** Focuses @p widget and presses Space on it, as a keyboard user does. */
    void pressSpaceOn(QWidget* widget)
    {
        ASSERT_NE(widget, nullptr);
        widget->setFocus(Qt::TabFocusReason);
        QTest::keyClick(widget, Qt::Key_Space);
    }
};

} // namespace korvel::test
