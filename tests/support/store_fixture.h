// A settings store wired to a reporter on a recording class driver, with its notifications kept.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "control/settings_store.h"
#include "driver/error_reporter.h"
#include "support/recording_class_driver.h"
#include "tqivi/error.h"

namespace tqivi::test {

// Each test gets a new driver, reporter and store. The constructor makes the reporter the store's
// owner and turns every store and reporter signal into a line in notes, so a test can compare the
// whole sequence of events at once.
class StoreFixture : public testing::Test {
protected:
    StoreFixture() {
        store->SetOwner(reporter);
        store->SetPath("Bench");
        // keep holds each connection for the fixture's lifetime, so the handlers, which capture
        // this, are disconnected when the fixture goes.
        keep(store->PropertyChange.Connect(
            [this](std::string_view name) { notes.push_back("Property " + std::string(name)); }));
        keep(store->CollectionChanged.Connect(
            [this](const std::string&, const std::shared_ptr<TQIviDCPowerChannels>&,
                   std::int32_t kind, const CollectionDetail& a, const CollectionDetail& b) {
                // For example, kind 1 with details 2 and "a" gives the note Collection 1 2 "a".
                notes.push_back("Collection " + std::to_string(kind) + " " + Text(a) + " " +
                                Text(b));
            }));
        keep(store->OutputStateChanged.Connect([this](std::int32_t i, std::int32_t s, bool v) {
            notes.push_back("State " + std::to_string(i) + " " + std::to_string(s) + " " +
                            (v ? "true" : "false"));
        }));
        keep(store->MeasureComplete.Connect([this](std::int32_t i, std::int32_t t, double v) {
            notes.push_back("Measure " + std::to_string(i) + " " + std::to_string(t) + " " +
                            std::to_string(v));
        }));
        keep(store->QueryFailed.Connect(
            [this](std::int32_t flag) { notes.push_back("Failed " + std::to_string(flag)); }));
        keep(reporter->Error.Connect(
            [this](std::int32_t code, const std::string& source, const std::string&) {
                notes.push_back("Error " + std::to_string(code) + " " + source);
            }));
    }

    /// Opens a session on the recording driver and marks it configured.
    void OpenConfigured() {
        std::string name = "Bench1";
        // Init on the reporter reaches the driver's InitWithOptions. The calls are cleared
        // afterwards so a test sees only the calls its own steps make.
        reporter->Init(name, false, false, "", tqiviNoOp);
        reporter->SetState(kStateConfigured);
        driver->calls.clear();
    }

    /// The number of the TQIviError body throws, 0 when it throws none.
    static std::int32_t NumberOf(const std::function<void()>& body) {
        // Only TQIviError is caught; any other exception propagates and fails the test.
        try {
            body();
        } catch (const TQIviError& e) {
            return e.Number();
        }
        return 0;
    }

    static std::string Text(const CollectionDetail& detail) {
        // Integers are printed bare and strings in quotes, so the detail 3 and the detail "3" give
        // different notes.
        if (const auto* n = std::get_if<std::int32_t>(&detail)) return std::to_string(*n);
        return "\"" + std::get<std::string>(detail) + "\"";
    }

    // These fields are initialised in declaration order, and reporter is built from driver, so
    // driver must stay declared first.
    std::shared_ptr<RecordingClassDriver> driver = std::make_shared<RecordingClassDriver>();
    std::shared_ptr<CIviErrorReport> reporter = std::make_shared<CIviErrorReport>(driver);
    std::shared_ptr<CIviDCPowerPropImp> store = CIviDCPowerPropImp::Create();
    std::vector<std::string> notes;

private:
    void keep(ConnectionHandle handle) { connections_.emplace_back(std::move(handle)); }
    std::vector<ScopedConnection> connections_;
};

}  // namespace tqivi::test
