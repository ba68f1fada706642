-- Extends a generated shop's year of sales to five: year k (1..4) is a copy of the
-- generated year moved k×365 days back, with folios renumbered so the newest year keeps the highest.
--   sqlite3 <folder>/Documents/korvel_pos.sqlite < real_size_shop_older_years.sql
-- The movement-search index is not written here: the copy sets the schema version back, so the
-- application's own upgrade builds the index again on the next open. The first failing statement stops the
-- script before COMMIT, so the file is either extended whole or left as it was.
.bail on
PRAGMA foreign_keys = OFF;
-- Five years of history rewritten with their indexes: SQLite's default 2 MB page cache would read the
-- file's pages again and again.
PRAGMA cache_size = -1000000;
BEGIN;
-- REINDEX_FROM_VERSION: the schema version just before the upgrade step that builds the movement-search
-- index; the next open runs that step and every later one.
PRAGMA user_version = 50;
-- That step drops whatever index the file holds and builds it again from the whole history.

CREATE TEMP TABLE params AS SELECT (SELECT count(*) FROM sales) AS n, 365 * 86400 AS y;
CREATE TEMP TABLE years(k INTEGER);
INSERT INTO years VALUES (1), (2), (3), (4);
CREATE TEMP TABLE shifted AS SELECT id FROM sales;
CREATE TEMP TABLE closed_shifts AS SELECT id FROM cash_registers WHERE status = 'closed';
-- Folio of the copy k of folio V<m>: V<m + (4 - k) n>; the generated year moves to V<m + 4n>.
CREATE TEMP TABLE folio_map AS
  SELECT s.folio AS old, k, printf('V%06d', CAST(substr(s.folio, 2) AS INTEGER) + (4 - k) * (SELECT n FROM params)) AS new
  FROM sales s, years;
INSERT INTO folio_map SELECT folio, 0, printf('V%06d', CAST(substr(folio, 2) AS INTEGER) + 4 * (SELECT n FROM params)) FROM sales;
CREATE INDEX temp.folio_map_old ON folio_map(old, k);

INSERT INTO cash_registers SELECT c.id || '-y' || k, c.opened_at - k * (SELECT y FROM params), c.opened_by, c.initial_amount_cents,
  c.closed_at - k * (SELECT y FROM params), c.closed_by, c.expected_cash_cents, c.counted_cash_cents, c.difference_cents,
  c.count_breakdown_json, c.status, c.device_id FROM cash_registers c JOIN closed_shifts USING (id), years;
-- The drawer's movements of those shifts: cash in and out, refunds, payments on account.
INSERT INTO cash_movements SELECT m.id || '-y' || k, m.register_id || '-y' || k, m.type, m.amount_cents, m.reason, m.user_id,
  m.created_at - k * (SELECT y FROM params)
  FROM cash_movements m JOIN closed_shifts ON closed_shifts.id = m.register_id, years;
INSERT INTO sales SELECT s.id || '-y' || k, (SELECT new FROM folio_map WHERE old = s.folio AND folio_map.k = years.k), s.register_id || '-y' || k, s.user_id, s.device_id, s.client_id,
  s.subtotal_cents, s.tax_total_cents, s.discount_total_cents, s.total_cents, s.payment_type, s.cash_amount_cents, s.card_amount_cents,
  s.other_amount_cents, s.other_label, s.dollar_amount_cents, s.dollar_cents_usd, s.exchange_rate_millis, s.tendered_cents, s.change_cents,
  s.status, s.cancel_reason, s.shift_transition_id, s.inventory_tracked, s.created_at - k * (SELECT y FROM params)
  FROM sales s JOIN shifted USING (id), years;
INSERT INTO sale_items SELECT i.id || '-y' || k, i.sale_id || '-y' || k, i.product_id, i.product_name_snapshot, i.quantity, i.unit_price_cents,
  i.discount_cents, i.subtotal_cents, i.charged_subtotal_cents, i.cost_price_cents_snapshot, i.regular_unit_price_cents, i.adjustment_label
  FROM sale_items i JOIN shifted ON shifted.id = i.sale_id, years;
INSERT INTO sale_batch_allocations SELECT b.id || '-y' || k, b.sale_item_id || '-y' || k, b.batch_id, b.quantity, b.returned_quantity
  FROM sale_batch_allocations b JOIN sale_items i ON i.id = b.sale_item_id JOIN shifted ON shifted.id = i.sale_id, years;
INSERT INTO sale_returns SELECT r.id || '-y' || k, r.sale_id || '-y' || k, r.sale_item_id || '-y' || k, r.product_id, r.product_name_snapshot,
  r.quantity_returned, r.refund_cents, r.reason, r.register_id || '-y' || k, r.user_id, r.created_at - k * (SELECT y FROM params)
  FROM sale_returns r JOIN shifted ON shifted.id = r.sale_id, years;
-- The history of the sales, their returns and cancellations, the shifts and their drawers (not the catalogue's
-- creation rows, nor the layaways, quotes and receivables, which stay the generated year's).
CREATE TEMP TABLE copied_logs AS SELECT id FROM audit_logs
  WHERE source_type IN ('sale', 'sale_return', 'sale_cancellation')
     OR entity_type IN ('sale', 'sale_return', 'cash_register', 'cash_movement');
INSERT INTO audit_logs SELECT a.id || '-y' || k, a.entity_type,
  CASE WHEN a.entity_type IN ('sale', 'sale_return', 'cash_register', 'cash_movement') THEN a.entity_id || '-y' || k ELSE a.entity_id END,
  a.field_name, a.old_value, a.new_value, a.user_id, a.device_id,
  CASE WHEN a.reason LIKE 'Venta V%' THEN 'Venta ' || (SELECT new FROM folio_map WHERE old = substr(a.reason, 7) AND folio_map.k = years.k) ELSE a.reason END,
  a.movement_type, a.related_product_id, a.source_type,
  CASE WHEN a.source_id IS NULL THEN NULL ELSE a.source_id || '-y' || k END,
  coalesce((SELECT new FROM folio_map WHERE old = a.source_folio AND folio_map.k = years.k), a.source_folio),
  a.unit_snapshot, a.cost_before_cents, a.cost_applied_cents, a.cost_after_cents, a.reversed_log_id, a.automatic,
  a.created_at - k * (SELECT y FROM params)
  FROM audit_logs a JOIN copied_logs USING (id), years;
-- The generated year takes the newest folios.
UPDATE audit_logs SET reason = 'Venta ' || (SELECT new FROM folio_map WHERE old = substr(reason, 7) AND k = 0)
  WHERE id IN (SELECT id FROM copied_logs) AND reason LIKE 'Venta V%';
UPDATE audit_logs SET source_folio = (SELECT new FROM folio_map WHERE old = source_folio AND k = 0)
  WHERE id IN (SELECT id FROM copied_logs) AND source_folio IN (SELECT old FROM folio_map WHERE k = 0);
UPDATE sales SET folio = (SELECT new FROM folio_map WHERE old = folio AND k = 0) WHERE id IN (SELECT id FROM shifted);
UPDATE sale_folios SET next_value = next_value + 4 * (SELECT n FROM params);
-- A shop's own file stores its history in the order it happened, so the movements list, read newest first,
-- meets its newest rows first. The copied years were stored after the generated one: store them all again
-- by time (rows of one second keep the order they were written in).
CREATE TEMP TABLE logs_in_time AS SELECT * FROM audit_logs ORDER BY created_at, rowid;
DELETE FROM audit_logs;
INSERT INTO audit_logs SELECT * FROM logs_in_time ORDER BY rowid;
DROP TABLE logs_in_time;
COMMIT;
