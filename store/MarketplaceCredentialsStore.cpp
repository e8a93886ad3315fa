/*
 * Reads and writes the marketplace sign-in rows of CONFIGDELIVERY through the shared Database
 * handle. first() makes sure a row exists by inserting an all-null one into an empty table, and
 * its ID is what save, storeToken and token then address. save updates that row by ID and falls
 * back to an insert when the update touched nothing. Each password or token that passes through is
 * handed to secrets::remember.
 */
#include "store/MarketplaceCredentialsStore.h"

#include "common/Secrets.h"
#include "store/Database.h"

namespace brisfold {

namespace {

// The lowest ID counts as the first row, so first() can run this same query again after its insert
// and get the row it just made.
const char *firstRow = "SELECT * FROM CONFIGDELIVERY ORDER BY ID LIMIT 1";

} // namespace

std::vector<MarketplaceCredentials> MarketplaceCredentialsStore::all() const
{
    const ResultSet rows = db_->query("SELECT * FROM CONFIGDELIVERY");
    std::vector<MarketplaceCredentials> credentials;
    credentials.reserve(size_t(rows.rowCount()));
    for (int i = 0; i < rows.rowCount(); ++i) {
        credentials.push_back({rows.integer(i, u"ID"), rows.text(i, u"LOGIN"), rows.text(i, u"SENHA")});
        secrets::remember(credentials.back().SENHA);
    }
    return credentials;
}

bool MarketplaceCredentialsStore::any() const
{
    return db_->hasRow("SELECT * FROM CONFIGDELIVERY");
}

MarketplaceCredentials MarketplaceCredentialsStore::first(bool *added)
{
    ResultSet row = db_->query(firstRow);
    // `added` reflects the table before the insert: true only when first() had to create the row.
    if (added)
        *added = row.isEmpty();
    if (row.isEmpty()) {
        db_->execute("INSERT INTO CONFIGDELIVERY (IDORIGEM,ORIGEM,EMPRESA,LOGIN,SENHA,TOKEN,VALIDADE) "
                     "VALUES (NULL,NULL,NULL,NULL,NULL,NULL,NULL)");
        row = db_->query(firstRow);
    }
    // The password is read from the same single row that supplies ID and LOGIN on the next line.
    secrets::remember(row.text(0, u"SENHA"));
    return {row.integer(0, u"ID"), row.text(0, u"LOGIN"), row.text(0, u"SENHA")};
}

void MarketplaceCredentialsStore::save(qint64 id, const QString &login, const QString &senha)
{
    secrets::remember(senha);
    const int changed = db_->execute("UPDATE CONFIGDELIVERY SET IDORIGEM = :IDORIGEM, ORIGEM = :ORIGEM, "
                                     "LOGIN = :LOGIN, SENHA = :SENHA WHERE ID = :ID",
                                     {{":IDORIGEM", qint64(1)},
                                      {":ORIGEM", QStringLiteral("AIQFOME")},
                                      {":LOGIN", login},
                                      {":SENHA", senha},
                                      {":ID", id}});
    // Zero changed rows means no row has that ID any more. The insert then makes a row with a new
    // ID, so the caller's `id` no longer matches it. That insert writes only the four origin and
    // credential columns.
    if (changed == 0) {
        db_->execute("INSERT INTO CONFIGDELIVERY (IDORIGEM,ORIGEM,LOGIN,SENHA) VALUES "
                     "(:IDORIGEM,:ORIGEM,:LOGIN,:SENHA)",
                     {{":IDORIGEM", qint64(1)},
                      {":ORIGEM", QStringLiteral("AIQFOME")},
                      {":LOGIN", login},
                      {":SENHA", senha}});
    }
}

void MarketplaceCredentialsStore::storeToken(qint64 id, const QString &token, const QString &validade)
{
    secrets::remember(token);
    db_->execute("UPDATE CONFIGDELIVERY SET TOKEN = :TOKEN , VALIDADE = :VALIDADE WHERE ID = :ID",
                 {{":TOKEN", token}, {":VALIDADE", validade}, {":ID", id}});
}

QString MarketplaceCredentialsStore::token(qint64 id) const
{
    const ResultSet row = db_->query("SELECT TOKEN FROM CONFIGDELIVERY WHERE ID = :ID", {{":ID", id}});
    // No row for that ID gives an empty QString rather than a failure.
    return row.isEmpty() ? QString() : row.text(0, u"TOKEN");
}

} // namespace brisfold
