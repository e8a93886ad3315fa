/*
 * Keeps the user's choices as text values under fixed keys in PREFERENCIAS. Reads return nothing
 * while the table is missing, so each getter falls back to its default on a fresh database.
 * setValue creates the table inside its own transaction before an upsert. Switches are stored as
 * "1" or "0".
 */
#include "PreferencesStore.h"

#include "Database.h"
#include "ExtraTables.h"

namespace brisfold {

namespace {

const QString alertSoundKey = QStringLiteral("SOM_ALERTA");
const QString printNewOrdersKey = QStringLiteral("IMPRIMIR_ETIQUETA_NOVOS");
const QString printerNameKey = QStringLiteral("IMPRESSORA_ETIQUETA");
const QString labelWidthKey = QStringLiteral("LARGURA_ETIQUETA");
const int wideLabelMm = 80;
const int narrowLabelMm = 58;

} // namespace

std::optional<QString> PreferencesStore::value(const QString &key) const
{
    // The table check comes first, so a database that never saved a preference reads defaults
    // instead of throwing.
    if (!db_->hasTable(QStringLiteral("PREFERENCIAS")))
        return std::nullopt;
    const ResultSet row =
        db_->query("SELECT VALOR FROM PREFERENCIAS WHERE CHAVE = :CHAVE", {{":CHAVE", key}});
    if (row.isEmpty())
        return std::nullopt;
    return row.text(0, u"VALOR");
}

void PreferencesStore::setValue(const QString &key, const QString &value)
{
    db_->transaction([&] {
        // The upsert's ON CONFLICT (CHAVE) needs a uniqueness constraint on CHAVE, which this
        // table statement must provide.
        db_->execute(preferencesTableSql);
        db_->execute("INSERT INTO PREFERENCIAS (CHAVE, VALOR) VALUES (:CHAVE, :VALOR) "
                     "ON CONFLICT (CHAVE) DO UPDATE SET VALOR = excluded.VALOR",
                     {{":CHAVE", key}, {":VALOR", value}});
    });
}

bool PreferencesStore::alertSound() const
{
    // Any stored value other than "0" counts as on, an unexpected text included.
    return value(alertSoundKey).value_or(QStringLiteral("1")) != QStringLiteral("0");
}

void PreferencesStore::setAlertSound(bool on)
{
    setValue(alertSoundKey, on ? QStringLiteral("1") : QStringLiteral("0"));
}

bool PreferencesStore::printNewOrders() const
{
    // Only an exact "1" counts as on.
    return value(printNewOrdersKey).value_or(QStringLiteral("0")) == QStringLiteral("1");
}

void PreferencesStore::setPrintNewOrders(bool on)
{
    setValue(printNewOrdersKey, on ? QStringLiteral("1") : QStringLiteral("0"));
}

QString PreferencesStore::printerName() const
{
    return value(printerNameKey).value_or(QString());
}

void PreferencesStore::setPrinterName(const QString &name)
{
    setValue(printerNameKey, name);
}

int PreferencesStore::labelWidthMm() const
{
    bool ok = false;
    const int stored = value(labelWidthKey).value_or(QString()).toInt(&ok);
    // A stored "58" gives 58. A missing key, "72" or "abc" all give 80.
    return ok && stored == narrowLabelMm ? narrowLabelMm : wideLabelMm;
}

void PreferencesStore::setLabelWidthMm(int widthMm)
{
    // Any integer is stored as given, and labelWidthMm maps everything but 58 to 80 when it reads
    // it back.
    setValue(labelWidthKey, QString::number(widthMm));
}

} // namespace brisfold
