#pragma once

#include <QString>
#include <optional>

namespace korvel {

class Preferences;

/** The display name of this register ("korvel_pos_register_name_v1"); screens show "Caja principal" without one. */
class RegisterNameRepository
{
public:
    explicit RegisterNameRepository(Preferences& preferences);

    /** Stores the trimmed name; a blank name stores nothing and keeps the previous one. */
    void save(const QString& name);
    /** The stored name trimmed, or nothing when none is stored or it is blank. */
    std::optional<QString> load() const;

private:
    Preferences& _preferences;
};

} // namespace korvel
