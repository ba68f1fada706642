#!/usr/bin/env bash
# A small shop built by korvel_real_size_shop, extended to five years by real_size_shop_older_years.sql and
# then opened as the application opens it: the copy must hold five times the sales and store its history in
# time order, and the upgrade must have built the movement-search index again over every searchable history row.
#   real_size_shop_check.sh <korvel_real_size_shop> <real_size_shop_older_years.sql>
set -euo pipefail
generator="$1"
script="$2"
if ! command -v sqlite3 >/dev/null; then
    echo "sqlite3 (the command-line shell) is not installed: nothing checked"
    exit 77
fi
folder="$(mktemp -d)"
trap 'rm -rf "$folder"' EXIT
"$generator" "$folder/shop" --days 4 --tickets-per-day 40 --products 400 --families 10 --weighed 10 \
    --medicines 10 --clients 80
database="$folder/shop/Documents/korvel_pos.sqlite"
sales="$(sqlite3 "$database" 'SELECT count(*) FROM sales')"
sqlite3 "$database" < "$script"
copied="$(sqlite3 "$database" 'SELECT count(*) FROM sales')"
if [ "$copied" -ne $((5 * sales)) ]; then
    echo "the copy holds $copied sales, not five times $sales"
    exit 1
fi
unordered="$(sqlite3 "$database" 'SELECT count(*) FROM (SELECT created_at, max(created_at) OVER
    (ORDER BY rowid ROWS BETWEEN UNBOUNDED PRECEDING AND 1 PRECEDING) AS before FROM audit_logs) WHERE created_at < before')"
if [ "$unordered" -ne 0 ]; then
    echo "$unordered history rows are stored after newer ones"
    exit 1
fi
"$generator" --check-index "$folder/shop"
