#pragma once

namespace korvel {

/** What the import of the built-in produce list did: products added and list entries skipped. */
struct ProduceImportResult
{
    int created = 0;
    int skipped = 0;

    bool operator==(const ProduceImportResult&) const = default;
};

} // namespace korvel
