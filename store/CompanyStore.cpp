/*
 * Reads and rewrites the company profile kept in EMPRESA. Reads map the first row of SELECT * to a
 * CompanyProfile by column name, with every field taken as text. replace deletes every row and
 * inserts the new profile in one transaction, so a failure leaves the old one in place. clear
 * empties the table in a single statement.
 */
#include "store/CompanyStore.h"

#include "common/Secrets.h"
#include "store/Database.h"

namespace brisfold {

namespace {

std::optional<CompanyProfile> firstProfile(const ResultSet &rows)
{
    // An empty table gives no profile, and rows after the first are ignored.
    if (rows.isEmpty())
        return std::nullopt;
    // A null cell reads as the empty text. A missing column throws DatabaseError from
    // ResultSet::value.
    const auto column = [&rows](QStringView name) { return rows.text(0, name); };
    CompanyProfile p;
    p.IDMACHINE = column(u"IDMACHINE");
    p.NOME = column(u"NOME");
    p.ENDERECO = column(u"ENDERECO");
    p.BAIRRO = column(u"BAIRRO");
    p.CIDADE = column(u"CIDADE");
    p.UF = column(u"UF");
    p.CEP = column(u"CEP");
    p.LAT = column(u"LAT");
    p.LNG = column(u"LNG");
    p.STATUS = column(u"STATUS");
    p.TIPOSPAGAMENTOS = column(u"TIPOSPAGAMENTOS");
    p.CATEGORIAS = column(u"CATEGORIAS");
    p.AUTOCONNECT = column(u"AUTOCONNECT");
    p.EMAIL = column(u"EMAIL");
    p.SENHA = column(u"SENHA");
    secrets::remember(p.SENHA);
    p.TELEFONE = column(u"TELEFONE");
    p.DOCUMENTO = column(u"DOCUMENTO");
    return p;
}

} // namespace

std::optional<CompanyProfile> CompanyStore::read() const
{
    return firstProfile(db_->query("SELECT * FROM EMPRESA"));
}

std::optional<CompanyProfile> CompanyStore::readBeforeEstimate() const
{
    // The text differs from read's only by the trailing space. Database keys its kept statements
    // by SQL text, so each method has its own prepared statement.
    return firstProfile(db_->query("SELECT * FROM EMPRESA "));
}

void CompanyStore::replace(const CompanyProfile &p)
{
    // transaction holds the recursive lock, so the execute calls inside it lock the same mutex
    // again without blocking.
    db_->transaction([&] {
        db_->execute("DELETE FROM EMPRESA");
        db_->execute("INSERT INTO EMPRESA (IDMACHINE,NOME,ENDERECO,BAIRRO,CIDADE,UF,CEP,LAT,LNG,STATUS,"
                     "TIPOSPAGAMENTOS,CATEGORIAS,AUTOCONNECT,EMAIL,SENHA,TELEFONE,DOCUMENTO) VALUES "
                     "(:IDMACHINE,:NOME,:ENDERECO,:BAIRRO,:CIDADE,:UF,:CEP,:LAT,:LNG,:STATUS,"
                     ":TIPOSPAGAMENTOS,:CATEGORIAS,:AUTOCONNECT,:EMAIL,:SENHA,:TELEFONE,:DOCUMENTO)",
                     {{":IDMACHINE", p.IDMACHINE},
                      {":NOME", p.NOME},
                      {":ENDERECO", p.ENDERECO},
                      {":BAIRRO", p.BAIRRO},
                      {":CIDADE", p.CIDADE},
                      {":UF", p.UF},
                      {":CEP", p.CEP},
                      {":LAT", p.LAT},
                      {":LNG", p.LNG},
                      {":STATUS", p.STATUS},
                      {":TIPOSPAGAMENTOS", p.TIPOSPAGAMENTOS},
                      {":CATEGORIAS", p.CATEGORIAS},
                      {":AUTOCONNECT", p.AUTOCONNECT},
                      {":EMAIL", p.EMAIL},
                      {":SENHA", p.SENHA},
                      {":TELEFONE", p.TELEFONE},
                      {":DOCUMENTO", p.DOCUMENTO}});
    });
}

void CompanyStore::clear()
{
    // Outside a transaction, this delete commits on its own.
    db_->execute("DELETE FROM EMPRESA");
}

} // namespace brisfold
