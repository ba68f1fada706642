#pragma once

#include "database/tables/categories_table.h"
#include "database/tables/families_table.h"
#include "database/tables/product_codes_table.h"
#include "database/tables/products_table.h"
#include "modules/products/application/draft_sale_mode.h"
#include "repositories/product_inputs.h"

#include <QList>
#include <QWidget>
#include <optional>
#include <utility>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace korvel {

class AppServices;
class KorvelError;
class AsyncView;
class DraftSaleModesSection;
class FieldErrorLabel;
class LiveSaleModesSection;
class ProductCodeSection;
struct PriceSuggestionRules;
struct SimilarProductDecision;

/**
 * The one screen that creates and edits catalogue products: embedded as "Crear (F5)" of "Gestión"
 * (a new product each time, emptied after every save), or as a page for an existing product. Everything
 * it stores goes through the repositories; each write carries the signed-in user and the register.
 *
 * In medicine mode it is the page "Nuevo medicamento": no family, and the new product (or the existing
 * one chosen instead) becomes a medicine in the same transaction as the rest of the save.
 *
 * Keyboard: Enter moves on through the shown fields (the code field adds the code, "Stock mínimo" and
 * the focused "Guardar producto" save); picking a list entry moves on; Escape closes the page.
 */
class ProductFormScreen : public QWidget
{
    Q_OBJECT

public:
    /**
     * @p productId absent: a new product. @p medicineMode (a new product only): the page "Nuevo
     * medicamento", without families, that registers the saved product as a medicine.
     */
    ProductFormScreen(AppServices& services, std::optional<QString> productId, bool embedded,
                      bool medicineMode = false, QWidget* parent = nullptr);
    ~ProductFormScreen() override;

    /** Where the keyboard starts: the code field of a new product. */
    void focusStart();
    bool isSaving() const { return _saving; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct SaveInput;
    struct CreateCheck;

    void buildBody();
    QLineEdit* addLineEdit(const QString& objectName, const QString& label, const QString& hint, QWidget* parent,
                           QVBoxLayout* layout);
    /** An error line for the price field @p field, kept up to date as it is typed in. */
    FieldErrorLabel* checkPrice(QLineEdit* field);
    /** An error line for @p field that shows @p errorOf its text as it is typed in. */
    FieldErrorLabel* checkField(QLineEdit* field, QString (*errorOf)(const QString&));
    /** The first shown checked field whose error line refuses its text, or nothing. */
    QLineEdit* refusedField() const;
    void refreshVisibility();
    void refreshComputedLines();
    void showCategories(const std::vector<Category>& categories);
    void showFamilies(const std::vector<Family>& families);
    void selectOrKeep(QComboBox* combo, const std::optional<QString>& id, const QString& missingLabel);
    std::optional<QString> selectedId(const QComboBox* combo) const;
    void loadDefaults();
    void loadExisting();
    void fillFrom(const Product& product, std::optional<double> wholesaleMinimum);

    // Keyboard
    QList<QWidget*> focusOrder() const;
    void moveOnFrom(QWidget* field);
    void focusNextShown(int fromIndex);

    // Prices
    PriceSuggestionRules priceRules() const;
    void onCostEdited();
    void onSaleEdited();
    void roundSaleField();
    void writeByForm(QLineEdit* field, const QString& text);
    void onUnitPicked(int index);
    void showUnitSelection();

    // Codes
    void addCodeFromDraft();
    void addPendingCode(const QString& code, const QString& type);
    void removeLiveCode(const ProductCode& code);
    void watchLiveCodes();
    void createCategory();

    // Sale modes
    void refreshSaleModes();
    void showPendingSaleModes();
    void showLiveSaleModes(const Product& product);

    // Save
    void save();
    std::optional<SaveInput> readSaveInput() const;
    void continueCreate(const SaveInput& input, const CreateCheck& check);
    void continueEdit(const SaveInput& input);
    void writeNewProduct(const SaveInput& input, const QString& reviewStatus);
    void useExistingProduct(const Product& existing, bool specialRules);
    void writeEdit(const SaveInput& input);
    void finishSave();
    void failSave(const QString& message);
    /**
     * failSave(), except that a unit refused by its sale modes or its stock (UnitChangeRefusal) is refused under
     * "Cómo se vende", which is brought into sight with that line.
     */
    void failSaveAtUnit(const KorvelError& error);
    void clearAfterCreate();
    void closePage();
    void openProductPage(const QString& productId, bool replaceThis);

    bool can(const QString& key) const;
    bool creating() const { return !_productId.has_value(); }
    QString saveLabel() const;

    AppServices& _services;
    std::optional<QString> _productId;
    bool _embedded;
    bool _medicineMode;

    AsyncView* _body;
    QWidget* _form = nullptr;
    ProductCodeSection* _codes = nullptr;
    QLineEdit* _name = nullptr;
    QWidget* _presentationRow = nullptr;
    QLineEdit* _presentationValue = nullptr;
    QComboBox* _presentationUnit = nullptr;
    QLabel* _preview = nullptr;
    QWidget* _categoryRow = nullptr;
    QComboBox* _category = nullptr;
    QToolButton* _newCategory = nullptr;
    QWidget* _familyRow = nullptr;
    QComboBox* _family = nullptr;
    QLabel* _familyMode = nullptr;
    QLineEdit* _cost = nullptr;
    QLineEdit* _sale = nullptr;
    QLabel* _margin = nullptr;
    /** Under the sale price: the family that sets it, when the chosen family does. */
    QLabel* _familyPrice = nullptr;
    QLabel* _familyCost = nullptr;
    QGroupBox* _specialCard = nullptr;
    QLineEdit* _special1 = nullptr;
    QLineEdit* _special2 = nullptr;
    QLabel* _specialRulesNote = nullptr;
    QWidget* _wholesaleRow = nullptr;
    QLineEdit* _wholesale = nullptr;
    QLineEdit* _wholesaleMinimum = nullptr;
    QComboBox* _unit = nullptr;
    FieldErrorLabel* _unitError = nullptr;
    QScrollArea* _scroll = nullptr;
    QLabel* _advancedNote = nullptr;
    QWidget* _advancedBox = nullptr;
    QLineEdit* _brand = nullptr;
    QLineEdit* _minStock = nullptr;
    QWidget* _saleModeBox = nullptr;
    QLabel* _saleModeHeading = nullptr;
    DraftSaleModesSection* _draftSaleModes = nullptr;
    LiveSaleModesSection* _liveSaleModes = nullptr;
    QCheckBox* _noInventory = nullptr;
    QCheckBox* _active = nullptr;
    QPushButton* _save = nullptr;
    QPushButton* _cancel = nullptr;

    QList<ProductCodeInput> _pendingCodes;
    /** Sale modes typed while creating, stored with the new product. */
    QList<DraftSaleMode> _pendingSaleModes;
    std::vector<Category> _categories;
    std::vector<Family> _families;
    std::optional<Product> _loaded;
    /** The stored unit text; "Cómo se vende" shows it and a pick replaces it. */
    QString _unitText = QStringLiteral("pieza");
    QString _itemType = QStringLiteral("physical");
    std::optional<QString> _shortName;
    std::optional<QString> _imagePath;
    std::optional<qint64> _taxRateBps;
    std::optional<double> _defaultMargin;
    /** The category and family the edited product had, kept selectable even when archived. */
    std::optional<QString> _keptCategoryId;
    std::optional<QString> _keptFamilyId;
    bool _saving = false;
    bool _saleTyped = false;
    bool _changeByForm = false;
    /** Set while an arrow key steps through a list, whose entry change must not move the focus on. */
    bool _steppingList = false;
    /** The price fields and the error line under each. */
    /** The fields whose text is refused under them, with the rule each is read by. */
    QList<std::pair<QLineEdit*, QString (*)(const QString&)>> _fieldChecks;
    /** The application's focus watch, cut before the form's parts go. */
    QMetaObject::Connection _focusWatch;
};

} // namespace korvel
