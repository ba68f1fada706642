#pragma once

#include "database/tables/categories_table.h"
#include "database/tables/families_table.h"
#include "modules/pricing/application/margin_preview.h"
#include "modules/pricing/application/margin_rule.h"

#include <QWidget>
#include <optional>

class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace korvel {

class AppServices;
class BusyButton;
class MarginPreviewSection;
class PricingMethodSegments;
class SegmentedChoice;

/**
 * "Actualización de precios", a full page: reprices all products, one category or one family from
 * each product's cost and a margin rule (one margin, or one below a cost limit and another from it on)
 * under a method chosen here, after a preview that shows every new price. Products without a cost can
 * first get one derived from their sale price. The preview, the cost fill and the apply use the same
 * rule, so what is shown is what is written; any change of an input drops the preview. Writes re-check
 * the user's rights on the database worker.
 */
class MarginUpdateScreen : public QWidget
{
    Q_OBJECT

public:
    enum class Scope
    {
        All,
        Category,
        Family,
    };

    explicit MarginUpdateScreen(AppServices& services, QWidget* parent = nullptr);

    /** The method the screen computes with: the one chosen here, else the stored one. */
    PricingMethod method() const;

private:
    QWidget* buildScope();
    QWidget* buildMethod();
    QWidget* buildStrategy();
    Scope scope() const;
    MarginStrategy strategy() const;
    MarginRuleFields fields() const;
    std::optional<MarginRule> rule() const;
    void fillFromSettings();
    void refreshScopeAccess();
    void inputsChanged();
    void refresh();
    void dropPreview();
    void computePreview();
    void showPreview(const MarginPreview& preview);
    void fillMissingCosts();
    void fillFrom(std::size_t next);
    void finishFill(const std::optional<QString>& error);
    void apply();

    AppServices& _services;
    QButtonGroup* _scopes;
    QRadioButton* _categoryScope;
    QRadioButton* _familyScope;
    QComboBox* _category;
    QComboBox* _family;
    PricingMethodSegments* _methodChoice;
    std::optional<PricingMethod> _ownMethod;
    SegmentedChoice* _strategyChoice;
    QWidget* _uniformBox;
    QWidget* _tieredBox;
    QLineEdit* _uniform;
    QLineEdit* _threshold;
    QLineEdit* _below;
    QLineEdit* _above;
    QLabel* _belowLabel;
    QLabel* _aboveLabel;
    QLabel* _error;
    BusyButton* _previewButton;
    MarginPreviewSection* _section;
    BusyButton* _applyButton;

    /** The preview and the rule and method it was computed with; absent while there is none. */
    std::optional<MarginPreview> _preview;
    std::optional<MarginRule> _previewRule;
    PricingMethod _previewMethod = PricingMethod::GrossMargin;
    /** Raised by every input change, so an answer computed for older inputs is dropped. */
    quint64 _generation = 0;
    bool _filling = false;
    std::vector<Product> _fillRows;
    /** Products written so far, and the position the fill has reached. */
    int _filled = 0;
    int _fillPosition = 0;
};

} // namespace korvel
