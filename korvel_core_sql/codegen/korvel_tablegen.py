#!/usr/bin/env python3
"""Generates the row, companion and table classes of one table declaration.

A declaration file (<table>.table) holds, one per line (# starts a comment):

    table <sql_name> <RowClass> <CompanionClass|none>
    column <sql_name> <text|integer|real|bool|datetime> <null|notnull> [default=<sql>] [constraint=<sql>] since=<version>
    primary_key <column> [<column>...]          (default: id)
    unique <column> [<column>...]               (one line per unique key, in declared order)

default=now stands for the current Unix second. Values with blanks are written in double quotes.
The output is <sql_name>_table.h and <sql_name>_table.cpp in the output folder.
"""

import pathlib
import shlex
import sys

KINDS = {
    # kind: (C++ type, ColumnKind, parameter type of the insert form)
    "text": ("QString", "Text"),
    "integer": ("qint64", "Integer"),
    "real": ("double", "Real"),
    "bool": ("bool", "Boolean"),
    "datetime": ("QDateTime", "DateTime"),
}

NOW_SQL = "(CAST(strftime('%s', CURRENT_TIMESTAMP) AS INTEGER))"

CPP_KEYWORDS = {
    "alignas", "alignof", "and", "asm", "auto", "bool", "break", "case", "catch", "char", "class", "const",
    "constexpr", "continue", "default", "delete", "do", "double", "else", "enum", "explicit", "export", "extern",
    "false", "float", "for", "friend", "goto", "if", "inline", "int", "long", "mutable", "namespace", "new",
    "not", "operator", "or", "private", "protected", "public", "register", "return", "short", "signed", "sizeof",
    "static", "struct", "switch", "template", "this", "throw", "true", "try", "typedef", "typename", "union",
    "unsigned", "using", "virtual", "void", "volatile", "while", "xor",
}


class DeclarationError(Exception):
    pass


def camel_case(snake):
    head, *rest = snake.split("_")
    return head + "".join(part[:1].upper() + part[1:] for part in rest)


def pascal_case(snake):
    return "".join(part[:1].upper() + part[1:] for part in snake.split("_"))


def cpp_string(text):
    if text is None:
        return "nullptr"
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


class Column:
    def __init__(self, tokens, line_number):
        if len(tokens) < 3:
            raise DeclarationError(f"line {line_number}: column needs a name, a kind and null/notnull")
        self.sql_name, self.kind, nullability = tokens[0], tokens[1], tokens[2]
        if self.kind not in KINDS:
            raise DeclarationError(f"line {line_number}: unknown kind {self.kind}")
        if nullability not in ("null", "notnull"):
            raise DeclarationError(f"line {line_number}: expected null or notnull, got {nullability}")
        self.nullable = nullability == "null"
        self.default = None
        self.constraint = None
        self.since = None
        for option in tokens[3:]:
            key, _, value = option.partition("=")
            if key == "default":
                self.default = NOW_SQL if value == "now" else value
            elif key == "constraint":
                self.constraint = value
            elif key == "since":
                self.since = int(value)
            else:
                raise DeclarationError(f"line {line_number}: unknown option {key}")
        if self.since is None:
            raise DeclarationError(f"line {line_number}: column {self.sql_name} lacks since=")
        self.field = camel_case(self.sql_name)
        if self.field in CPP_KEYWORDS:
            raise DeclarationError(f"line {line_number}: field {self.field} is a C++ keyword")
        self.cpp_type = KINDS[self.kind][0]

    @property
    def required(self):
        return not self.nullable and self.default is None

    @property
    def row_type(self):
        return f"std::optional<{self.cpp_type}>" if self.nullable else self.cpp_type


class Table:
    def __init__(self, path):
        self.sql_name = None
        self.columns = []
        self.primary_key = None
        self.unique_keys = []
        for number, raw in enumerate(path.read_text(encoding="utf-8").splitlines(), start=1):
            tokens = shlex.split(raw, comments=True)
            if not tokens:
                continue
            keyword, args = tokens[0], tokens[1:]
            if keyword == "table":
                if len(args) != 3:
                    raise DeclarationError(f"line {number}: table <sql_name> <RowClass> <CompanionClass|none>")
                self.sql_name, self.row_class, companion = args
                self.companion_class = None if companion == "none" else companion
            elif keyword == "column":
                self.columns.append(Column(args, number))
            elif keyword == "primary_key":
                self.primary_key = args
            elif keyword == "unique":
                self.unique_keys.append(args)
            else:
                raise DeclarationError(f"line {number}: unknown keyword {keyword}")
        if self.sql_name is None:
            raise DeclarationError("no table line")
        if path.stem != self.sql_name:
            raise DeclarationError(f"the file must be named {self.sql_name}.table")
        if self.primary_key is None:
            self.primary_key = ["id"]
        self.table_class = pascal_case(self.sql_name) + "Table"
        names = [column.sql_name for column in self.columns]
        if len(set(names)) != len(names):
            raise DeclarationError("a column is declared twice")
        for key in [self.primary_key, *self.unique_keys]:
            for name in key:
                if name not in names:
                    raise DeclarationError(f"key column {name} is not declared")

    def index_of(self, sql_name):
        return [column.sql_name for column in self.columns].index(sql_name)


def key_list(table, key):
    return "{" + ", ".join(str(table.index_of(name)) for name in key) + "}"


def header(table, source_name):
    t = table
    out = [f"// Generated from {source_name} by korvel_tablegen.py: edit the declaration, not this file.",
           "#pragma once", "", '#include "korvel_core_sql/table_support.h"', "", "namespace korvel {", "",
           f"/** One row of {t.sql_name}, fields in declared order. */",
           f"struct {t.row_class}", "{"]
    out += [f"    {c.row_type} {c.field};" for c in t.columns]
    out += ["", f"    bool operator==(const {t.row_class}&) const = default;",
            "    /** Class(field: value, ...). */", "    QString toString() const;", "};", "",
            f"size_t qHash(const {t.row_class}& row, size_t seed = 0) noexcept;", ""]
    if t.companion_class:
        required = [c for c in t.columns if c.required]
        params = ", ".join(f"{c.cpp_type} {c.field}" for c in required)
        out += [f"/** A write to {t.sql_name}: each field absent, present, or present as NULL. */",
                f"struct {t.companion_class}", "{"]
        out += [f"    Value<{c.cpp_type}> {c.field};" for c in t.columns]
        out += ["    Value<qint64> rowid;", "",
                "    /** The insert form: the required fields given, every other field absent. */",
                f"    static {t.companion_class} insert({params});",
                "    /** The present fields in declared order, rowid last. */",
                "    ColumnValues toColumns() const;", "    QString toString() const;",
                f"    bool operator==(const {t.companion_class}&) const = default;", "};", ""]
    out += [f"/** The columns and keys of {t.sql_name}, and the mapping of its rows. */",
            f"class {t.table_class} : public TableInfo", "{", "public:",
            f"    using Row = {t.row_class};"]
    if t.companion_class:
        out.append(f"    using Companion = {t.companion_class};")
    out += ["", "    static const TableDecl& declaration();", "",
            f"    explicit {t.table_class}(QString alias = {{}})",
            "        : TableInfo(declaration(), std::move(alias))", "    {", "    }", "",
            f"    {t.table_class} createAlias(QString alias) const {{ return {t.table_class}(std::move(alias)); }}", ""]
    out += [f"    Column {c.field}() const {{ return column({i}); }}" for i, c in enumerate(t.columns)]
    out += ["", f"    static {t.row_class} mapRow(const RowReader& row);",
            "    /** The row stored under prefix + \".\" + column (or the bare column names without prefix). */",
            f"    {t.row_class} map(const SqlRow& row, QStringView prefix = {{}}) const;"]
    if t.companion_class:
        out.append(f"    VerificationResult validateIntegrity(const {t.companion_class}& companion, bool isInserting) const;")
    out += ["};", "", "} // namespace korvel", ""]
    return "\n".join(out)


def source(table, source_name):
    t = table
    out = [f"// Generated from {source_name} by korvel_tablegen.py: edit the declaration, not this file.",
           f'#include "database/tables/{t.sql_name}_table.h"', "", "namespace korvel {", "", "namespace {", "",
           "const ColumnDecl columnDeclarations[] = {"]
    for c in t.columns:
        out.append(f"    {{{cpp_string(c.sql_name)}, {cpp_string(c.field)}, ColumnKind::{KINDS[c.kind][1]}, "
                   f"{'true' if c.nullable else 'false'}, {cpp_string(c.default)}, {cpp_string(c.constraint)}, "
                   f"{c.since}}},")
    uniques = ", ".join(key_list(t, key) for key in t.unique_keys)
    out += ["};", "", "} // namespace", "",
            f"const TableDecl& {t.table_class}::declaration()", "{",
            f"    static const TableDecl table{{{cpp_string(t.sql_name)}, {cpp_string(t.row_class)}, "
            f"{cpp_string(t.companion_class)}, columnDeclarations, {key_list(t, t.primary_key)}, {{{uniques}}}}};",
            "    return table;", "}", "",
            f"QString {t.row_class}::toString() const", "{",
            f"    return TextForm(\"{t.row_class}\")"]
    out += [f"        .add(\"{c.field}\", {c.field})" for c in t.columns]
    out += ["        .finish();", "}", "",
            f"size_t qHash(const {t.row_class}& row, size_t seed) noexcept", "{"]
    out += [f"    seed = hashCombine(seed, row.{c.field});" for c in t.columns]
    out += ["    return seed;", "}", ""]
    if t.companion_class:
        required = [c for c in t.columns if c.required]
        params = ", ".join(f"{c.cpp_type} {c.field}" for c in required)
        out += [f"{t.companion_class} {t.companion_class}::insert({params})", "{",
                f"    {t.companion_class} companion;"]
        out += [f"    companion.{c.field} = std::move({c.field});" for c in required]
        out += ["    return companion;", "}", "",
                f"ColumnValues {t.companion_class}::toColumns() const", "{", "    ColumnValues values;",
                f"    values.reserve({len(t.columns) + 1});"]
        out += [f"    appendPresent(values, {i}, {c.field});" for i, c in enumerate(t.columns)]
        out += ["    appendPresent(values, RowIdColumn, rowid);", "    return values;", "}", "",
                f"QString {t.companion_class}::toString() const", "{",
                f"    return TextForm(\"{t.companion_class}\")"]
        out += [f"        .add(\"{c.field}\", {c.field})" for c in t.columns]
        out += ["        .add(\"rowid\", rowid)", "        .finish();", "}", ""]
    out += [f"{t.row_class} {t.table_class}::mapRow(const RowReader& row)", "{", f"    return {t.row_class}{{"]
    for i, c in enumerate(t.columns):
        reader = "optional" if c.nullable else "required"
        out.append(f"        .{c.field} = row.{reader}<{c.cpp_type}>({i}),")
    out += ["    };", "}", "",
            f"{t.row_class} {t.table_class}::map(const SqlRow& row, QStringView prefix) const", "{",
            "    const ColumnIndexes indexes = resolveColumns(row, declaration(), prefix);",
            "    return mapRow(RowReader(row, indexes));", "}", ""]
    if t.companion_class:
        out += [f"VerificationResult {t.table_class}::validateIntegrity(const {t.companion_class}& companion, "
                "bool isInserting) const", "{",
                "    return validateColumns(declaration(), companion.toColumns(), isInserting);", "}", ""]
    out += ["} // namespace korvel", ""]
    return "\n".join(out)


def write_if_changed(path, text):
    if path.exists() and path.read_text(encoding="utf-8") == text:
        return
    path.write_text(text, encoding="utf-8")


def main(argv):
    if len(argv) != 3:
        print("usage: korvel_tablegen.py <declaration.table> <output folder>", file=sys.stderr)
        return 2
    declaration = pathlib.Path(argv[1])
    output = pathlib.Path(argv[2])
    try:
        table = Table(declaration)
    except DeclarationError as error:
        print(f"{declaration}: {error}", file=sys.stderr)
        return 1
    output.mkdir(parents=True, exist_ok=True)
    write_if_changed(output / f"{table.sql_name}_table.h", header(table, declaration.name))
    write_if_changed(output / f"{table.sql_name}_table.cpp", source(table, declaration.name))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
