/*
 * Shared base for tests that move a catalogue in and out of the database. Its helpers build
 * products, families, stock levels and input files, mostly through the real repositories, and read
 * the outcome back with plain SQL. A test can take the catalogue's fingerprint before and after an
 * import and compare the two texts to prove that nothing was written.
 */
#pragma once

#include "product_test_fixture.h"
#include "repositories/catalog_transfer_repository.h"
#include "repositories/category_repository.h"
#include "repositories/family_repository.h"
#include "repositories/inventory_repository.h"
#include "repositories/medicine_repository.h"

#include <QFile>

namespace korvel::test {

/** A fresh database with the catalogue transfer repository and helpers to build and fingerprint a catalogue. */
class CatalogTransferTest : public ProductTest
{
protected:
    CatalogTransferRepository& transfer() { return repositories.catalogTransfer(); }

    Product product(const QString& name, const QStringList& codes = {}, qint64 salePriceCents = 1000)
    {
        return create(name, codes, salePriceCents);
    }

    Product edited(const Product& current, const std::function<void(ProductEdit&)>& change)
    {
        // Starts from an edit that leaves the product as it is, so change needs to set just the
        // fields under test. The product is read again afterwards because current still holds the
        // old values.
        ProductEdit edit = unchanged(current);
        change(edit);
        products().update(current, edit);
        return reread(current);
    }

    void setStock(const Product& p, double quantity)
    {
        // Stock is changed by a difference, not set outright: going from 5 to 2 sends -3. Allowing
        // negative stock lets a test ask for a quantity below zero.
        const double current = repositories.inventory().getProductQuantity(p.id);
        repositories.inventory().adjustProductStock(p.id, QStringLiteral("Ajuste"), quantity - current,
                                                    {.allowNegative = true});
    }

    double stockOf(const QString& productId) { return repositories.inventory().getProductQuantity(productId); }

    QString familyNamed(const QString& name)
    {
        // The id is built from the name, so "Granos" gives "fam-Granos". The row is inserted
        // directly, without going through the family repository.
        const QString id = QStringLiteral("fam-") + name;
        db.execute(QStringLiteral("INSERT INTO families (id, name) VALUES (?, ?)"), {id, name});
        return id;
    }

    std::optional<Product> byInternalCode(const QString& code)
    {
        // Reads the internal_code column of products itself, not the product_codes table.
        return db.selectOne<ProductsTable>(QStringLiteral("SELECT * FROM products WHERE internal_code = ?"), {code});
    }

    std::optional<Product> byName(const QString& name)
    {
        return db.selectOne<ProductsTable>(QStringLiteral("SELECT * FROM products WHERE name = ?"), {name});
    }

    /** Every row of the catalogue and history tables, to show that a refused import wrote nothing. */
    QString catalogueFingerprint()
    {
        QString text;
        // A table has to be named here for its changes to show in the fingerprint. Including
        // audit_logs means that a stray history row counts as a write too.
        for (const char16_t* table : {u"products", u"product_codes", u"sale_modes", u"categories", u"families",
                                      u"product_stock", u"audit_logs"}) {
            // Rowid order keeps the text the same between two calls when nothing has changed. The
            // table name is joined into the SQL because SQLite cannot bind an identifier as a
            // parameter.
            for (const auto& row : db.rows(QStringLiteral("SELECT * FROM ") + QString::fromUtf16(table)
                                           + QStringLiteral(" ORDER BY rowid"))) {
                for (const SqlValue& value : row)
                    text += value.toDisplayString() + u'|';
                text += u'\n';
            }
        }
        return text;
    }

    QString writeFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = folder.filePath(name);
        QFile file(path);
        // Truncating lets a test reuse a name without leaving old bytes behind. The file is opened
        // without text translation, so the bytes reach the disk as given, and it is closed before
        // the caller gets the path.
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(bytes);
        return path;
    }
};

} // namespace korvel::test
