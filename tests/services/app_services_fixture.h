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

    /** How long runAndWait waits for the worker: a slow disk, not a fault, may take this long. */
    static constexpr int WorkerAnswerMs = 60'000;

    /** Runs fn on the worker and waits for its result. */
    template <typename Fn> auto runAndWait(Fn fn)
    {
        using Result = std::invoke_result_t<Fn&, Repositories&>;
        if constexpr (std::is_void_v<Result>) {
            bool done = false;
            deliver(services.db().run(std::move(fn)), &services, [&] { done = true; });
            // The answer is delivered into this frame: leaving before it comes would let it write a dead one.
            EXPECT_TRUE(waitUntil([&] { return done; }, WorkerAnswerMs));
        } else {
            std::optional<Result> result;
            deliver(services.db().run(std::move(fn)), &services, [&](auto value) { result = std::move(value); });
            EXPECT_TRUE(waitUntil([&] { return result.has_value(); }, WorkerAnswerMs));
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
