#pragma once

#include "AppLanguage.h"
#include "AppModel.h"
#include "AppSettings.h"
#include "FakeAdb.h"
#include "ProcessRegistry.h"
#include "TestSupport.h"

#include <memory>
#include <optional>

// The ground most model and window tests stand on: a private settings store, an
// English interface and a fresh stand-in adb for every test function. Derive a
// test class from it (after QObject) and call setUpFixture() in init() and
// tearDownFixture() in cleanup().
class AdbFixture
{
protected:
    std::unique_ptr<IsolatedSettings> settings;
    std::unique_ptr<FakeAdb> adb;

    void setUpFixture()
    {
        settings = std::make_unique<IsolatedSettings>();
        adb = std::make_unique<FakeAdb>();
        useEnglish();
    }

    // A model on the stand-in adb (or on `adbOverride`), risks acknowledged or not.
    std::unique_ptr<AppModel> newModel(bool acknowledged = true, std::optional<QString> adbOverride = std::nullopt)
    {
        AppSettings::store().setValue(QStringLiteral("riskAcknowledged"), acknowledged);
        return std::make_unique<AppModel>(adbOverride ? *adbOverride : adb->path(), false);
    }

    // Waits until no operation and no device-list refresh is running.
    static bool idle(AppModel &model)
    {
        return waitUntil([&] { return !model.busy() && !model.refreshing(); }, 10000);
    }

    // What Debian's adb answers to `adb version`.
    static QString debianAdbVersion()
    {
        return QStringLiteral("Android Debug Bridge version 1.0.41\nVersion 29.0.6-debian\n"
                              "Installed as /usr/lib/android-sdk/platform-tools/adb\n");
    }

    // Waits for the children of the test to end, then drops the stand-in and the
    // store. False when a child outlived the test: verify it in cleanup().
    [[nodiscard]] bool tearDownFixture()
    {
        const bool childrenEnded = waitUntil([] { return ProcessRegistry::instance().runningCount() == 0; }, 3000);
        adb.reset();
        settings.reset();
        return childrenEnded;
    }
};

// The same with the model under test kept in `model`.
class ModelFixture : public AdbFixture
{
protected:
    std::unique_ptr<AppModel> model;

    // Replaces `model` by a new one.
    void makeModel(bool acknowledged = true, std::optional<QString> adbOverride = std::nullopt)
    {
        model.reset();
        model = newModel(acknowledged, std::move(adbOverride));
    }

    using AdbFixture::idle;
    bool idle() { return idle(*model); }

    [[nodiscard]] bool tearDownFixture()
    {
        model.reset();
        return AdbFixture::tearDownFixture();
    }
};
