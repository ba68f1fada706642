/*
 * Checks that a value a dialog cannot take is refused in a label under its field as soon as it is
 * typed, and that the dialog then stays open, while the largest permitted value goes on. A table
 * of rows supplies, for each dialog, a factory, the object names of the field and button, and the
 * limits. The fixture opens a fresh dialog from the row, types into the field and clicks the
 * button, and each test runs once per row. Widgets are found by object name, so renaming one in a
 * dialog breaks its row here.
 */
#include "korvel_register_shared/entry_bounds.h"
#include "modules/clients/presentation/client_price_dialog.h"
#include "modules/clients/presentation/new_plan_dialog.h"
#include "modules/quotes/presentation/piece_quantity_dialog.h"
#include "modules/quotes/presentation/quote_line_dialog.h"
#include "modules/receivables/presentation/manual_debt_dialog.h"
#include "modules/recharges/presentation/recharge_amount_edit_dialog.h"
#include "support/case_name.h"
#include "support/keyboard.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace korvel::test {
namespace {

using namespace Qt::StringLiterals;

Client client()
{
    Client ana {};
    ana.id = u"c-1"_s;
    ana.name = u"Ana"_s;
    return ana;
}

// The price of 1000 cents equals the unit price given to the quote line rows below.
Product vase()
{
    Product product {};
    product.id = u"p-1"_s;
    product.name = u"Jarrón"_s;
    product.salePriceCents = 1000;
    return product;
}

/** A dialog with a field that takes an amount or a line quantity, and the button that goes on with it. */
struct EnteredField
{
    std::string name;
    // Returns a new dialog with no parent. The fixture takes ownership, so the function must build
    // one on each call and never hand out a shared one.
    std::function<QDialog*()> open;
    // Object name of the line edit. The label with the refusal is looked up as this name plus
    // "Error", such as debtAmountFieldError.
    QString field;
    QString button;
    /** The largest value the field takes, as typed. */
    QString largest = u"100000000000.00"_s;
    /** One step past it. */
    QString pastLargest = u"100000000000.01"_s;
    // Also tells amounts from quantities: the two tests on how an amount is written skip a row
    // whose refusal differs from this default.
    QString refusal = EntryBounds::tooLargeAmountMessage();
};

class EnteredFieldTest : public testing::TestWithParam<EnteredField>
{
protected:
    // The dialog is shown before anything is checked, because isVisible() is false for a child of
    // a hidden window. A failed assertion here keeps the test body from running, so the tests use
    // the input without checking it again.
    void SetUp() override
    {
        dialog.reset(GetParam().open());
        dialog->show();
        input = dialog->findChild<QLineEdit*>(GetParam().field);
        ASSERT_NE(input, nullptr);
    }

    // Selecting everything first makes the new text replace the old, which lets one test try
    // several texts in the same dialog.
    void type(const QString& text)
    {
        input->selectAll();
        typeAnyText(input, text);
    }

    // A click on a disabled button does nothing, so the refusal tests hold whether the dialog
    // disables its button or refuses in the handler.
    void goOn() { dialog->findChild<QPushButton*>(GetParam().button)->click(); }

    // Null when the dialog has no such label, so the tests assert on it before reading the text.
    QLabel* error() { return dialog->findChild<QLabel*>(GetParam().field + u"Error"_s); }

    // Owns the dialog and, through Qt's parent link, the input below, which must not be deleted
    // separately.
    std::unique_ptr<QDialog> dialog;
    QLineEdit* input = nullptr;
};

// Before, such a value closed the dialog and went on to a write that failed, or was stored as typed.
TEST_P(EnteredFieldTest, PastTheLargestSaysSoUnderTheFieldAndTheDialogStays)
{
    // The message is checked before the button is clicked, so the field has to refuse while the
    // text is being typed.
    type(GetParam().pastLargest);
    ASSERT_NE(error(), nullptr);
    EXPECT_EQ(error()->text(), GetParam().refusal);
    EXPECT_TRUE(error()->isVisible());

    goOn();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_NE(dialog->result(), QDialog::Accepted);
}

TEST_P(EnteredFieldTest, TheLargestGoesOn)
{
    type(GetParam().largest);
    ASSERT_NE(error(), nullptr);
    // The label must exist even when there is nothing to refuse; it is only hidden.
    EXPECT_FALSE(error()->isVisible());
    goOn();
    // Read straight after the click with no wait, so the dialog has to accept within the click
    // itself.
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
}

// "2,500" once went on as $2.50: every amount field refuses it under the field, saying how to write it.
TEST_P(EnteredFieldTest, ACommaBeforeThreeDigitsSaysHowToWriteItAndTheDialogStays)
{
    if (GetParam().refusal != EntryBounds::tooLargeAmountMessage())
        GTEST_SKIP() << "a quantity, not an amount";
    // The text could mean 2500 or 2.50, so the field asks instead of choosing.
    type(u"2,500"_s);
    ASSERT_NE(error(), nullptr);
    EXPECT_EQ(error()->text(), u"Escribe 2500 (sin coma de miles) o 2.50 (con punto decimal)."_s);
    EXPECT_TRUE(error()->isVisible());

    goOn();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_NE(dialog->result(), QDialog::Accepted);
}

// "-1", digits of another script and "1,000.50" once closed the dialog with nothing saved and nothing said.
TEST_P(EnteredFieldTest, TextThatIsNoAmountSaysWhyUnderTheFieldAndTheDialogStays)
{
    if (GetParam().refusal != EntryBounds::tooLargeAmountMessage())
        GTEST_SKIP() << "a quantity, not an amount";
    // The escaped text is the Arabic-Indic digits one and two, which Unicode counts as digits but
    // the field must not read. "$2,500" gets the general refusal and not the comma hint that the
    // bare "2,500" gets.
    const std::pair<QString, QString> texts[] = {{u"-1"_s, EntryBounds::negativeAmountMessage()},
                                                 {u"\u0661\u0662"_s, EntryBounds::unreadableAmountMessage()},
                                                 {u"1,000.50"_s, EntryBounds::unreadableAmountMessage()},
                                                 {u"$2,500"_s, EntryBounds::unreadableAmountMessage()},
                                                 {u"12.345"_s, EntryBounds::tooManyDecimalsMessage()}};
    for (const auto& [text, refusal] : texts) {
        SCOPED_TRACE(text.toStdString());
        type(text);
        ASSERT_NE(error(), nullptr);
        EXPECT_EQ(error()->text(), refusal);
        EXPECT_TRUE(error()->isVisible());

        goOn();
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_NE(dialog->result(), QDialog::Accepted);
    }
}

// The members are filled by position. A row that stops after the button keeps the default limits
// and refusal of an amount; a quantity row has to give all three.
INSTANTIATE_TEST_SUITE_P(
    Dialogs, EnteredFieldTest,
    testing::Values(EnteredField {"ManualDebt", [] { return new ManualDebtDialog({client()}); }, u"debtAmountField"_s,
                                  u"createDebtButton"_s},
                    EnteredField {"ClientPrice", [] { return new ClientPriceDialog(client(), vase()); },
                                  u"clientPriceField"_s, u"savePriceButton"_s},
                    EnteredField {"MembershipPlanPrice",
                                  [] {
                                      // The fixture types only into the price field, so the plan's
                                      // name is filled in here.
                                      auto* dialog = new NewPlanDialog;
                                      dialog->findChild<QLineEdit*>(u"planNameField"_s)->setText(u"Mensualidad"_s);
                                      return dialog;
                                  },
                                  u"planPriceField"_s, u"createPlanButton"_s},
                    EnteredField {"QuoteLinePrice",
                                  [] {
                                      return new QuoteLineDialog({vase(), 1, 1000}, u"Jarrón"_s);
                                  },
                                  u"linePriceField"_s, u"saveLineButton"_s},
                    EnteredField {"QuoteLineQuantity",
                                  [] {
                                      // The same dialog as the row above, tried through its other
                                      // field. Quantities go up in whole steps, from 999999 to
                                      // 1000000.
                                      return new QuoteLineDialog({vase(), 1, 1000}, u"Jarrón"_s);
                                  },
                                  u"lineQuantityField"_s, u"saveLineButton"_s, u"999999"_s, u"1000000"_s,
                                  EntryBounds::tooLargeQuantityMessage()},
                    EnteredField {"QuotePieces", [] { return new PieceQuantityDialog(u"Jarrón"_s); },
                                  u"pieceQuantityField"_s, u"addPiecesButton"_s, u"999999"_s, u"1000000"_s,
                                  EntryBounds::tooLargeQuantityMessage()},
                    EnteredField {"TopUpCommission",
                                  [] {
                                      // The amount is 100.00, yet a commission of 100000000000.00
                                      // must go on, so the amount does not cap the commission.
                                      RechargeAmount amount {};
                                      amount.amountCents = 10000;
                                      return new RechargeAmountEditDialog(amount);
                                  },
                                  u"editCommissionField"_s, u"saveRechargeAmountButton"_s},
                    EnteredField {"TopUpRebateBeyond64Bits",
                                  [] {
                                      // The refused text has twenty digits and exceeds even the
                                      // unsigned 64-bit maximum, 18446744073709551615. It must be
                                      // refused as too large, not wrapped or called unreadable.
                                      // The accepted value is 0, so this row does not test
                                      // neighbouring values.
                                      RechargeAmount amount {};
                                      amount.amountCents = 10000;
                                      return new RechargeAmountEditDialog(amount);
                                  },
                                  u"editRebateField"_s, u"saveRechargeAmountButton"_s, u"0"_s,
                                  u"99999999999999999999"_s}),
    CaseName());

} // namespace
} // namespace korvel::test
