// The Qt Test suites of the widget tests, run one at a time by name from one program.
#pragma once

#include <QObject>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace tqivi::test {

using SuiteFactory = std::function<std::unique_ptr<QObject>()>;

/// Suites by name; each test file registers one named as the file without "_test".
std::map<std::string, SuiteFactory>& Suites();

struct RegisterSuite {
    RegisterSuite(const std::string& name, SuiteFactory factory) {
        Suites().emplace(name, std::move(factory));
    }
};

}  // namespace tqivi::test
