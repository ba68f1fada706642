#pragma once

#include "core/catalog/catalog_csv.h"
#include "database/tables/products_table.h"
#include "repositories/catalog_import_job.h"
#include "repositories/catalog_import_options.h"
#include "repositories/catalog_import_result.h"
#include "repositories/family_sale_prices.h"

#include <QElapsedTimer>
#include <QHash>
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <array>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace korvel {

class Repositories;
class SqlConnection;

/**
 * The import of a catalogue configuration file (or any comma-separated text whose headers it knows):
 * each line finds its product by internal code, then by its codes, and updates it, or creates one; then
 * its stock, codes and sale modes are added and missing categories and families made. Lines are written
 * 1,000 per transaction with a 2 ms pause after each.
 *
 * Everything a line is matched against is loaded once by start(); new products are inserted directly,
 * except that one whose family imposes its mode (a shared or detailed family) is assigned to it as the
 * product form assigns it. The stock of a product that is already a medicine is left alone: it follows
 * its lots; a line that would bring such a product into a shared family's pool fails alone, as the product
 * form refuses it, and the import goes on.
 *
 * A shared family's pool is one stock however many lines name its members: the lines of the members it
 * already had set it once, to the count they all carry; when their counts differ, none is taken and each
 * of those lines fails with the family's name, the rest of the line being imported all the same. A line
 * that brings a product into a shared family (a new product or one from elsewhere) counts that product's
 * own stock, which the assignment then adds to the pool, after the members' count.
 */
class ConfigurationCsvImport : public CatalogImportJob
{
public:
    static constexpr int ChunkLines = 1000;
    static constexpr qsizetype MaxTextLength = 157'286'400;
    static constexpr qsizetype MaxLines = 100'001;

    /**
     * Checks @p text whole and keeps its lines: the length and line limits, the quotes and the JSON of the
     * codes and sale-mode cells. Throws ArgumentError with the Spanish message of the first fault; reads
     * and writes nothing. @p stopwatch runs since the import started.
     */
    ConfigurationCsvImport(Repositories& repositories, QStringView text, const NativeImportOptions& options,
                           QElapsedTimer stopwatch);
    ~ConfigurationCsvImport() override;

    bool hasNextChunk() const override;
    std::chrono::milliseconds pause() const override { return std::chrono::milliseconds(2); }

    /** The values a line may carry, each read from the first of its accepted column names that is filled. */
    enum class Field
    {
        Name,
        SalePrice,
        Category,
        Family,
        InternalCode,
        CostPrice,
        WholesalePrice,
        SpecialPrice1,
        SpecialPrice2,
        MinimumStock,
        Stock,
        ShortName,
        Brand,
        ItemType,
        Variant,
        PresentationValue,
        PresentationUnit,
        TaxRate,
        SaleUnit,
        Codes,
        PlainCode,
        SaleModes,
        Count
    };

protected:
    void loadWorkingState() override;
    void writeChunk() override;
    CatalogImportResult summarize() override;

private:
    /** A data line with its JSON cells, decoded once while the text is checked. */
    struct DataLine
    {
        size_t record;
        std::vector<QJsonObject> codes;
        std::vector<QJsonObject> saleModes;
    };

    struct Line
    {
        const CatalogCsvRecord* record;
        const DataLine* data;
        /** The first non-empty cell of the field's columns (data cells are trimmed once decoded). */
        std::optional<QString> value(Field field) const;
        /** The column of that cell, or nothing when every one is empty. */
        std::optional<int> columnOf(Field field) const;
        /** Whether the file has a column for the field at all; without one, an existing product keeps its value. */
        bool has(Field field) const;
        const ConfigurationCsvImport* import;
    };

    /** The numbers of one line, each nothing when its cell is blank (or not read under the options). */
    struct LineNumbers
    {
        std::optional<qint64> salePrice;
        std::optional<qint64> costPrice;
        std::optional<qint64> wholesalePrice;
        std::optional<qint64> specialPrice1;
        std::optional<qint64> specialPrice2;
        std::optional<double> minimumStock;
        std::optional<double> stock;
        std::optional<double> presentationValue;
        std::optional<qint64> taxRate;
    };

    /** Decodes the JSON cells of every data line; throws ArgumentError naming the first invalid one. */
    void decodeDataLines();
    void importLine(const DataLine& data);
    /** How the lines of a shared family's members count its pool. */
    struct PoolCount
    {
        /** The count the members' lines carry, while they agree. */
        std::optional<double> count;
        bool differs = false;
        /** Whether the pool was set (or found to be left alone). */
        bool settled = false;
    };

    /**
     * The numbers of a line that fits a product (@p target, the product it updates, or a new one), or nothing
     * with the @p fault that fails the line: a stock of goods sold by the piece is a whole number of pieces,
     * unless medicine lots hold it (@p medicine, or a code of NativeImportOptions::stockSetByLots).
     */
    std::optional<LineNumbers> checkedNumbers(const Line& line, const std::optional<Product>& target, bool medicine,
                                              QString& fault) const;
    /**
     * Reads the numbers of @p line; nothing, with the @p fault, when a non-blank cell is not a number, or a
     * price or cost (its sale modes' included) is negative or beyond the largest amount.
     */
    std::optional<LineNumbers> readNumbers(const Line& line, QString& fault) const;
    /** Why the price of one of the sale modes of @p line cannot be stored (unreadable or negative), or nothing. */
    std::optional<QString> saleModePriceFault(const Line& line) const;
    /**
     * Why the line's sale modes, or the active ones of @p target under the unit the line gives it, would sell a
     * fraction of a piece (SaleModeUnitRule), naming the column; or nothing.
     */
    std::optional<QString> saleModesFault(const Line& line, const std::optional<Product>& target) const;
    /**
     * The refusal, naming the unit's column, of a line that makes @p target counted in pieces while the stock
     * it would sell from after the line holds a fraction of one (InventoryRepository::unitChangeStockRefusal).
     */
    std::optional<QString> unitStockFault(const Line& line, const Product& target, const LineNumbers& numbers);
    /** Why a text of @p line does not fit a product (as the product form takes it), or nothing. */
    std::optional<QString> textFault(const Line& line) const;
    /** Reads the counts of the members' lines of every shared family, before any line is written. */
    void countPools();
    QString familyMode(const QString& familyId) const;
    /** The shared family whose pool the line's product will sell from, or nothing. */
    std::optional<QString> poolAfter(const Line& line, const std::optional<QString>& familyId,
                                     const std::optional<Product>& target) const;
    /** The family the line names, when the catalogue (or an earlier line) has it already. */
    std::optional<QString> knownFamily(const Line& line) const;
    /** Whether the line brings @p target into a shared family's pool it is not in yet. */
    bool joinsPool(const Line& line, const Product& target) const;
    /** The family whose pool @p product sells from now, or nothing. */
    std::optional<QString> poolOf(const Product& product);
    /**
     * Sets the pool to its members' count, once, before any line adds to it; @p memberId names the member
     * whose line sets it.
     */
    void settlePool(const QString& familyId, const std::optional<QString>& memberId);
    /** A member's line of a shared family: its count is the pool's, or the line fails when the counts differ. */
    void countMemberStock(const Line& line, Product& product, const QString& familyId, double quantity);
    /** Counts @p line as failed and, among the first ones, names it with @p reason. */
    void failLine(const Line& line, const QString& reason);
    /** The header of @p column as the file writes it, to name it in a message. */
    QString headerText(int column) const;
    std::optional<QString> fastEnsureCategory(const std::optional<QString>& name);
    std::optional<QString> fastEnsureFamily(const std::optional<QString>& name,
                                            const std::optional<QString>& categoryId);
    std::optional<Product> fastFindImportTarget(const Line& line) const;
    QString fastGenerateInternalCode();
    Product createProduct(const Line& line, const LineNumbers& numbers, const std::optional<QString>& categoryId,
                          const std::optional<QString>& familyId, bool active);
    /** Writes what the line holds; a field whose column the file lacks, or a blank sale price, keeps its value. */
    Product updateProduct(const Product& current, const Line& line, const LineNumbers& numbers,
                          const std::optional<QString>& categoryId, const std::optional<QString>& familyId);
    /** Sets the product's own stock with its audit row; a product this line just created has no stock row yet. */
    void setOwnStock(Product& product, double quantity, bool justCreated);
    /** Switches the product on, unless it is archived. */
    void activate(Product& product);
    /** Whether a merge archived @p product: its stock went to another product, or has no live product to go to. */
    bool retiredByMerge(const Product& product);
    void fastImportCodes(const QString& productId, const std::vector<QJsonObject>& codes);
    void fastImportPlainCode(const QString& productId, const std::optional<QString>& code);
    void fastImportCode(const QString& productId, const QString& code, const QString& type);
    /** Stores the line's sale modes the product lacks, their quantities held to SaleModeUnitRule in its unit. */
    void fastImportRules(const Product& product, const std::vector<QJsonObject>& saleModes);
    void rememberProduct(const Product& product);
    SqlConnection& db();

    Repositories& _repositories;
    NativeImportOptions _options;
    QElapsedTimer _stopwatch;
    std::vector<CatalogCsvRecord> _records;
    /** The column of each field's accepted names, in order of preference; absent columns left out. */
    std::array<std::vector<int>, size_t(Field::Count)> _columns;
    /** The data lines (not blank), in order; those from _nextLine on are still to write. */
    std::vector<DataLine> _dataLines;
    size_t _nextLine = 0;
    bool _empty = false;

    QHash<QString, QString> _categories;
    QHash<QString, QString> _families;
    /** Each family's stored name and inventory mode, by id. */
    QHash<QString, std::pair<QString, QString>> _familyRows;
    /** The sale prices the stored families impose on their members. */
    FamilySalePrices _familyPrices;
    QHash<QString, PoolCount> _poolCounts;
    QHash<QString, QString> _codes;
    /** Node-based: a growing QHash would move these large rows each time a span fills. */
    std::unordered_map<QString, Product> _products;
    QHash<QString, QString> _internalCodes;
    qint64 _internalCodeCounter = 0;
    QSet<QString> _saleModeKeys;
    /** Products that existed before the import (only they can be medicines). */
    QSet<QString> _preexisting;

    int _created = 0;
    int _updated = 0;
    int _failed = 0;
    int _withStock = 0;
    std::vector<CatalogImportFailure> _failures;
};

} // namespace korvel
