#pragma once

#include "services/app_services.h"
#include "services/startup.h"
#include "support/event_loop.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

namespace korvel::test {

/** A container over a fresh database and preferences file in a temporary folder. */
class AppServicesFixture : public ::testing::Test
{
protected:
    AppServicesFixture()
        : services(prepareStartup(
            folder.filePath(QStringLiteral("preferencias.ini")),
            std::make_unique<KorvelDatabase>([this] { return folder.filePath(QStringLiteral("korvel_pos.sqlite")); })))
    { }

    /** Runs fn on the worker and waits for its result. */
    template <typename Fn> auto runAndWait(Fn fn)
    {
        using Result = std::invoke_result_t<Fn&, Repositories&>;
        if constexpr (std::is_void_v<Result>) {
            bool done = false;
            deliver(services.db().run(std::move(fn)), &services, [&] { done = true; });
            EXPECT_TRUE(waitUntil([&] { return done; }));
        } else {
            std::optional<Result> result;
            deliver(services.db().run(std::move(fn)), &services, [&](auto value) { result = std::move(value); });
            EXPECT_TRUE(waitUntil([&] { return result.has_value(); }));
            return *result;
        }
    }

    /** Runs sql on the worker and waits. */
    void executeAndWait(const QString& sql)
    {
        runAndWait([sql](Repositories& r) { r.database().connection().execute(sql); });
    }

    TempFolder folder;
    AppServices services;
};

} // namespace korvel::test
