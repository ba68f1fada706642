-- Extends a generated shop's year of sales to five: year k (1..4) is a copy of the
-- generated year moved k×365 days back, with folios renumbered so the newest year keeps the highest.
PRAGMA foreign_keys = OFF;
BEGIN;
CREATE TEMP TABLE params AS SELECT (SELECT count(*) FROM sales) AS n, 365 * 86400 AS y;
CREATE TEMP TABLE years(k INTEGER);
INSERT INTO years VALUES (1), (2), (3), (4);
CREATE TEMP TABLE shifted AS SELECT id FROM sales;
-- Folio of the copy k of folio V<m>: V<m + (4 - k) n>; the generated year moves to V<m + 4n>.
CREATE TEMP TABLE folio_map AS
  SELECT s.folio AS old, k, printf('V%06d', CAST(substr(s.folio, 2) AS INTEGER) + (4 - k) * (SELECT n FROM params)) AS new
  FROM sales s, years;
INSERT INTO folio_map SELECT folio, 0, printf('V%06d', CAST(substr(folio, 2) AS INTEGER) + 4 * (SELECT n FROM params)) FROM sales;
CREATE INDEX temp.folio_map_old ON folio_map(old, k);

INSERT INTO cash_registers SELECT c.id || '-y' || k, c.opened_at - k * (SELECT y FROM params), c.opened_by, c.initial_amount_cents,
  c.closed_at - k * (SELECT y FROM params), c.closed_by, c.expected_cash_cents, c.counted_cash_cents, c.difference_cents,
  c.count_breakdown_json, c.status, c.device_id FROM cash_registers c, years WHERE c.status = 'closed';
INSERT INTO sales SELECT s.id || '-y' || k, (SELECT new FROM folio_map WHERE old = s.folio AND folio_map.k = years.k), s.register_id || '-y' || k, s.user_id, s.device_id, s.client_id,
  s.subtotal_cents, s.tax_total_cents, s.discount_total_cents, s.total_cents, s.payment_type, s.cash_amount_cents, s.card_amount_cents,
  s.other_amount_cents, s.other_label, s.dollar_amount_cents, s.dollar_cents_usd, s.exchange_rate_millis, s.tendered_cents, s.change_cents,
  s.status, s.cancel_reason, s.shift_transition_id, s.inventory_tracked, s.created_at - k * (SELECT y FROM params)
  FROM sales s JOIN shifted USING (id), years;
INSERT INTO sale_items SELECT i.id || '-y' || k, i.sale_id || '-y' || k, i.product_id, i.product_name_snapshot, i.quantity, i.unit_price_cents,
  i.discount_cents, i.subtotal_cents, i.charged_subtotal_cents, i.cost_price_cents_snapshot, i.regular_unit_price_cents, i.adjustment_label
  FROM sale_items i JOIN shifted ON shifted.id = i.sale_id, years;
-- The history of the sales and shifts (not the catalogue's creation rows).
CREATE TEMP TABLE copied_logs AS SELECT id FROM audit_logs
  WHERE (entity_type = 'product_stock' AND source_type = 'sale') OR entity_type IN ('sale', 'cash_register');
INSERT INTO audit_logs SELECT a.id || '-y' || k, a.entity_type,
  CASE WHEN a.entity_type IN ('sale', 'cash_register') THEN a.entity_id || '-y' || k ELSE a.entity_id END,
  a.field_name, a.old_value, a.new_value, a.user_id, a.device_id,
  CASE WHEN a.reason LIKE 'Venta V%' THEN 'Venta ' || (SELECT new FROM folio_map WHERE old = substr(a.reason, 7) AND folio_map.k = years.k) ELSE a.reason END,
  a.movement_type, a.related_product_id, a.source_type,
  CASE WHEN a.source_id IS NULL THEN NULL ELSE a.source_id || '-y' || k END,
  CASE WHEN a.source_folio IS NULL THEN NULL ELSE (SELECT new FROM folio_map WHERE old = a.source_folio AND folio_map.k = years.k) END,
  a.unit_snapshot, a.cost_before_cents, a.cost_applied_cents, a.cost_after_cents, a.reversed_log_id, a.automatic,
  a.created_at - k * (SELECT y FROM params)
  FROM audit_logs a JOIN copied_logs USING (id), years;
-- The generated year takes the newest folios.
UPDATE audit_logs SET reason = 'Venta ' || (SELECT new FROM folio_map WHERE old = substr(reason, 7) AND k = 0)
  WHERE id IN (SELECT id FROM copied_logs) AND reason LIKE 'Venta V%';
UPDATE audit_logs SET source_folio = (SELECT new FROM folio_map WHERE old = source_folio AND k = 0)
  WHERE id IN (SELECT id FROM copied_logs) AND source_folio IS NOT NULL;
UPDATE sales SET folio = (SELECT new FROM folio_map WHERE old = folio AND k = 0) WHERE id IN (SELECT id FROM shifted);
UPDATE sale_folios SET next_value = next_value + 4 * (SELECT n FROM params);
-- The reason index holds one row per audit row with a reason.
DELETE FROM audit_reason_search;
INSERT INTO audit_reason_search (reason, log_id) SELECT reason, id FROM audit_logs WHERE reason IS NOT NULL AND reason <> '';
COMMIT;
