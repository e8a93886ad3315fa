#pragma once

namespace brisfold {

class Database;

// The tables of the program's own features, beside the four that other programs share: the user's
// preferences, the bookings being posted and the bookings made. Made when missing, so an older database keeps
// working; the four tables are never altered.
inline constexpr char preferencesTableSql[] =
    "CREATE TABLE IF NOT EXISTS PREFERENCIAS (CHAVE TEXT PRIMARY KEY, VALOR TEXT)";
// One row per order whose booking is being posted, written before the post and removed with the
// order's mark; a row left behind means the platform may have the booking without the program
// knowing.
inline constexpr char postingsTableSql[] =
    "CREATE TABLE IF NOT EXISTS SOLICITACOES_PENDENTES (ID INTEGER PRIMARY KEY, DATAHORA TEXT)";

// Every courier booked, kept 90 days, and what the platform has said of it since: the stage, the
// courier, the times. One row per booking; a deliberate second booking of an order adds a row.
inline constexpr char deliveriesTableSql[] =
    "CREATE TABLE IF NOT EXISTS ENTREGAS (ID INTEGER PRIMARY KEY, PEDIDO INTEGER, IDPEDIDO TEXT, ID_MCH "
    "TEXT, "
    "SOLICITADA_EM TEXT, AGENDADA_DATA TEXT, AGENDADA_HORA TEXT, CATEGORIA TEXT, PAGAMENTO TEXT, RETORNO "
    "TEXT, "
    "AUTOMATICA INTEGER, ESTIMATIVA TEXT, ETAPA TEXT, CODIGO TEXT, ENTREGADOR TEXT, TELEFONE TEXT, PLACA "
    "TEXT, "
    "MODELO TEXT, ACEITA_EM TEXT, PREVISAO_COLETA INTEGER, NO_LOCAL_EM TEXT, SAIU_EM TEXT, ENTREGUE_EM TEXT, "
    "VALOR_FINAL TEXT, CANCELADA_EM TEXT, MOTIVO_CANCELAMENTO TEXT, CANCELADA_POR TEXT, "
    "NAO_ENCONTRADA INTEGER NOT NULL DEFAULT 0, VERIFICADA_EM TEXT)";

// The marketplace orders the marketplace cancelled after they were imported, one row each.
inline constexpr char cancelledOrdersTableSql[] =
    "CREATE TABLE IF NOT EXISTS PEDIDOS_CANCELADOS (PEDIDO INTEGER PRIMARY KEY, IDPEDIDO TEXT, "
    "CANCELADO_EM TEXT)";

// The imported orders, kept 90 days after PEDIDOS lets them go, for the day's report and the
// search: who, where and when, what became of them that ENTREGAS does not keep, and the text a
// search looks in (number, name and phone, folded as the user types them). Never read by the board.
inline constexpr char historyTableSql[] =
    "CREATE TABLE IF NOT EXISTS HISTORICO_PEDIDOS (PEDIDO INTEGER PRIMARY KEY, IDPEDIDO TEXT, CLIENTE TEXT, "
    "TELEFONE TEXT, ENDERECO TEXT, LATITUDE TEXT, LONGITUDE TEXT, DATAHORA TEXT, BUSCA TEXT, "
    "SEM_ENTREGADOR INTEGER NOT NULL DEFAULT 0, RECUSAS INTEGER NOT NULL DEFAULT 0, "
    "SEM_RESPOSTA INTEGER NOT NULL DEFAULT 0)";
inline constexpr char historyDayIndexSql[] =
    "CREATE INDEX IF NOT EXISTS HISTORICO_PEDIDOS_DATAHORA ON HISTORICO_PEDIDOS (DATAHORA)";
// The bookings of one order, and those of the last hours, are found without reading them all.
inline constexpr char deliveriesOrderIndexSql[] =
    "CREATE INDEX IF NOT EXISTS ENTREGAS_PEDIDO ON ENTREGAS (PEDIDO)";
inline constexpr char deliveriesTimeIndexSql[] =
    "CREATE INDEX IF NOT EXISTS ENTREGAS_SOLICITADA_EM ON ENTREGAS (SOLICITADA_EM)";

// Makes the tables when missing. Throws DatabaseError (a read-only file, say); every reader of
// them treats a missing table as empty.
void ensureExtraTables(Database &db);

} // namespace brisfold
