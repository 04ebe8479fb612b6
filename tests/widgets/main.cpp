// Runs the suite named by the first argument (offscreen unless QT_QPA_PLATFORM says otherwise);
// further arguments go to Qt Test.
#include <QApplication>
#include <QTest>
#include <cstdio>
#include <vector>

#include "widgets/suites.h"

namespace tqivi::test {
std::map<std::string, SuiteFactory>& Suites() {
    static std::map<std::string, SuiteFactory> suites;
    return suites;
}
}  // namespace tqivi::test

int main(int argc, char** argv) {
    // Offscreen unless a platform is asked for (the pictures are taken under Xvfb with xcb).
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2 || tqivi::test::Suites().count(argv[1]) == 0) {
        std::fprintf(stderr, "usage: %s <suite> [Qt Test arguments]; suites:", argv[0]);
        for (const auto& [name, factory] : tqivi::test::Suites())
            std::fprintf(stderr, " %s", name.c_str());
        std::fprintf(stderr, "\n");
        return 2;
    }
    const auto suite = tqivi::test::Suites().at(argv[1])();
    std::vector<char*> args{argv[0]};
    for (int i = 2; i < argc; ++i) args.push_back(argv[i]);
    return QTest::qExec(suite.get(), static_cast<int>(args.size()), args.data());
}
