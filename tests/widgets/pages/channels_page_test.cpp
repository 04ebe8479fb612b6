/*
 * Drives the channels property page through its widgets as a user would, and checks the effect on
 * the control's page copy of the settings and, after Apply, on the live settings. Each test builds
 * a PageBench, constructs the page and calls SelectionChanged with the control before touching any
 * widget, because that call loads the list and the fields. Typed field values show up in the copy
 * once the selected row changes or Apply runs, and only Apply reaches the live settings. Small
 * helpers collect channel names and imitate typing, renaming and picking a combo entry. The suite
 * registers itself by name at static initialisation.
 */
#include "widgets/pages/channels_page.h"

#include <QTest>

#include "tqivi/channel.h"
#include "widgets/pages/page_fixture.h"
#include "widgets/suites.h"

namespace tqivi {
namespace {

using test::PageBench;
using Page = PDCPowerChannels;

// Returns the names in the order the collection iterates, so a comparison also checks ordering,
// for example that an added channel lands at the end.
std::vector<std::string> Names(const TQIviDCPowerChannels& channels) {
    std::vector<std::string> names;
    for (const auto& channel : channels) names.push_back(channel->Name());
    return names;
}

/// Renames the selected line as a user does: a new text in the box, then Enter.
void Rename(Page& page, const QString& text) {
    // Focus comes first so the Return key event reaches the box as it would for a user; the new
    // text is committed by that key press, not by setText.
    page.RenameBox()->setFocus();
    page.RenameBox()->setText(text);
    QTest::keyClick(page.RenameBox(), Qt::Key_Return);
}

// Selects the entry whose item data equals value, then emits activated by hand because
// setCurrentIndex does not raise it, so a page reacting to activated sees a user's pick. If value
// is not listed, findData gives -1 and the combo is left with no selection.
void Pick(QComboBox* combo, std::int32_t value) {
    combo->setCurrentIndex(combo->findData(value));
    Q_EMIT combo->activated(combo->currentIndex());
}

// Clears the field, then types the text key by key, so the field receives real key events rather
// than a programmatic setText.
void Type(QLineEdit* field, const QString& text) {
    field->clear();
    QTest::keyClicks(field, text);
}

class ChannelsPageTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Two adds on a page with no channels yield CHANNEL1 and CHANNEL2 with the second one
    // selected. It loads the defaults: level 1, current limit 0.5, OVP limit 5 and a checked
    // output. The live control keeps zero channels because adding changes only the copy.
    void addedLinesAreNewChannelsWithTheirDefaults() {
        PageBench empty(nullptr, 0);
        Page page;
        // With zero channels nothing is selected, so the value fields start disabled.
        page.SelectionChanged(*empty.control);
        QVERIFY(!page.Text(Page::kVoltageLevel)->isEnabled());
        page.AddButton()->click();
        page.AddButton()->click();
        QCOMPARE(Names(*empty.Copy().Channels()),
                 (std::vector<std::string>{"CHANNEL1", "CHANNEL2"}));
        QCOMPARE(page.List()->currentRow(), 1);
        QCOMPARE(page.Text(Page::kVoltageLevel)->text(), QStringLiteral("1"));
        QCOMPARE(page.Text(Page::kCurrentLimit)->text(), QStringLiteral("0.5"));
        QCOMPARE(page.Text(Page::kOVPLimit)->text(), QStringLiteral("5"));
        QCOMPARE(page.List()->item(1)->checkState(), Qt::Checked);
        QVERIFY(page.IsChanged());
        QCOMPARE(empty.Live().Channels()->Count(), 0);  // only the copy until applied

        // A new name never addresses an output that has one already, in any case.
        PageBench bench;
        // The bench already holds Channel1 and Channel2, so the generated name continues at 3 and
        // CHANNEL3 is appended after the existing two.
        Page named;
        named.SelectionChanged(*bench.control);
        named.AddButton()->click();
        QCOMPARE(Names(*bench.Copy().Channels()),
                 (std::vector<std::string>{"Channel1", "Channel2", "CHANNEL3"}));
    }

    // Each refused text leaves both the list line and the rename box showing Channel1, and the
    // copy keeps both names. The refused texts are empty, whitespace only, and the other channel's
    // name in either case. The rename to Main that follows replaces the name in both the list and
    // the copy.
    void renameRefusesEmptyBlankAndCaseDuplicates() {
        PageBench bench;
        Page page;
        page.SelectionChanged(*bench.control);
        for (const char* refused : {"", "   ", "channel2", "CHANNEL2"}) {
            Rename(page, QString::fromLatin1(refused));
            QCOMPARE(page.List()->item(0)->text(), QStringLiteral("Channel1"));
            QCOMPARE(page.RenameBox()->text(), QStringLiteral("Channel1"));
        }
        QCOMPARE(Names(*bench.Copy().Channels()),
                 (std::vector<std::string>{"Channel1", "Channel2"}));
        Rename(page, QStringLiteral("CHANNEL1"));  // its own name in another case
        Rename(page, QStringLiteral("Main"));
        QCOMPARE(page.List()->item(0)->text(), QStringLiteral("Main"));
        QCOMPARE(Names(*bench.Copy().Channels()), (std::vector<std::string>{"Main", "Channel2"}));
        QVERIFY(page.IsChanged());
    }

    // Checks that typed values are parsed from text with units or words, that they are written to
    // the copy on a row change, and that fields disabled by the range mode keep their stored
    // values.
    void fieldsAreStoredInOrderAndDisabledOnesKeepTheirValues() {
        PageBench bench;
        // Item takes a 1-based index: Item(1) is the channel shown on row 0.
        auto first = bench.Live().Channels()->Item(1);
        // Ranges are set on the live channel before the page opens, so the test can see them
        // survive while their fields are disabled.
        first->SetVoltageRange(7);
        first->SetCurrentRange(2);
        Page page;
        page.SelectionChanged(*bench.control);
        // The automatic range mode: both range fields disabled and empty.
        QVERIFY(!page.Text(Page::kVoltageRange)->isEnabled());
        QVERIFY(page.Text(Page::kVoltageRange)->text().isEmpty());
        QVERIFY(!page.Text(Page::kCurrentRange)->isEnabled());

        // Text after the number is accepted, so 3.3 V is stored as 3.3; the word none is stored as
        // 0.0 for the current limit.
        Type(page.Text(Page::kVoltageLevel), QStringLiteral("3.3 V"));
        Type(page.Text(Page::kCurrentLimit), QStringLiteral("none"));
        Pick(page.Combo(Page::kCurrentLimitBehavior), tqividcpowerCurrentTrip);
        page.List()->setCurrentRow(1);  // stores line 1, loads line 2
        // copy is the first channel in the page copy, a different object from first, which belongs
        // to the live settings.
        auto copy = bench.Copy().Channels()->Item(1);
        QCOMPARE(copy->VoltageLevel(), 3.3);
        QCOMPARE(copy->CurrentLimit(), 0.0);
        QCOMPARE(copy->CurrentLimitBehavior(), tqividcpowerCurrentTrip);
        // The ranges set at the start survive even though their fields were disabled and empty
        // while the row was shown.
        QCOMPARE(copy->VoltageRange(), 7.0);
        QCOMPARE(copy->CurrentRange(), 2.0);

        // Picking a range mode shows the stored range and enables its field only.
        page.List()->setCurrentRow(0);
        // Choosing the voltage-range mode fills the voltage range field with the stored 7 and
        // enables it, while the current range field stays disabled.
        Pick(page.Combo(Page::kOutputRangeMode), tqividcpowerUseVoltageRange);
        QCOMPARE(page.Text(Page::kVoltageRange)->text(), QStringLiteral("7"));
        QVERIFY(page.Text(Page::kVoltageRange)->isEnabled());
        QVERIFY(!page.Text(Page::kCurrentRange)->isEnabled());
        Type(page.Text(Page::kVoltageRange), QStringLiteral("12.5"));
        // Leaving the row stores the new mode and the typed 12.5, while the disabled current range
        // keeps its 2.
        page.List()->setCurrentRow(1);
        QCOMPARE(copy->OutputRangeMode(), tqividcpowerUseVoltageRange);
        QCOMPARE(copy->VoltageRange(), 12.5);
        QCOMPARE(copy->CurrentRange(), 2.0);
        QCOMPARE(first->VoltageLevel(), 1.0);  // the live channel waits for Apply
    }

    // A field holding no number makes Apply return false, leaves the live limit at 0.5, and shows
    // one box naming the field label and the typed text. The page stays marked as changed. Once
    // the text parses, as 0.25 A does, Apply succeeds and writes 0.25.
    void applyRefusesAFieldThatHoldsNoNumber() {
        PageBench bench;
        Page page;
        page.SelectionChanged(*bench.control);
        Type(page.Text(Page::kCurrentLimit), QStringLiteral("abc"));
        QVERIFY(!page.Apply());
        QCOMPARE(bench.Live().Channels()->Item(1)->CurrentLimit(), 0.5);
        QCOMPARE(bench.Boxes().size(), std::size_t{1});
        // Only part of the box text is matched; the full text is passed as the failure message so
        // a mismatch shows it.
        QVERIFY2(bench.Boxes()[0].find("Current limit (A): \"abc\" holds no number") !=
                     std::string::npos,
                 bench.Boxes()[0].c_str());
        QVERIFY(page.IsChanged());
        Type(page.Text(Page::kCurrentLimit), QStringLiteral("0.25 A"));
        QVERIFY(page.Apply());
        QCOMPARE(bench.Live().Channels()->Item(1)->CurrentLimit(), 0.25);
    }

    void ovpLimitFollowsItsBox() {
        PageBench bench;
        Page page;
        page.SelectionChanged(*bench.control);
        Type(page.Text(Page::kOVPLimit), QStringLiteral("12"));
        // The limit typed just before, 12, reaches the copy at this click without a row change.
        page.OVPBox()->click();  // off: the typed limit is kept, the field empties
        auto copy = bench.Copy().Channels()->Item(1);
        QCOMPARE(copy->OVPLimit(), 12.0);
        QVERIFY(page.Text(Page::kOVPLimit)->text().isEmpty());
        QVERIFY(!page.Text(Page::kOVPLimit)->isEnabled());
        page.OVPBox()->click();
        // Checking the box again refills the field with the 12 kept in the copy.
        QCOMPARE(page.Text(Page::kOVPLimit)->text(), QStringLiteral("12"));
    }

    // With the default extensions the three trigger fields and their labels are disabled, the
    // triggered level is empty and the source list has no entries. Setting the trigger and
    // software-trigger extensions enables the list, selects the immediate source and shows the
    // stored level 4.5.
    void triggerFieldsNeedTheTriggerExtension() {
        PageBench bench;
        Page page;
        page.SelectionChanged(*bench.control);  // default extensions: measurement only
        for (int field :
             {Page::kTriggerSource, Page::kTriggeredCurrentLimit, Page::kTriggeredVoltageLevel}) {
            QVERIFY(!page.FieldWidget(field)->isEnabled());
            QVERIFY(!page.Label(field)->isEnabled());
        }
        QVERIFY(page.Text(Page::kTriggeredVoltageLevel)->text().isEmpty());
        QCOMPARE(page.Combo(Page::kTriggerSource)->count(), 0);

        PageBench withTrigger;
        withTrigger.Live().SetExtensions(tqividcpowerTriggerExt | tqividcpowerSoftwareTriggerExt);
        withTrigger.Live().Channels()->Item(1)->SetTriggeredVoltageLevel(4.5);
        Page triggered;
        triggered.SelectionChanged(*withTrigger.control);
        QVERIFY(triggered.Combo(Page::kTriggerSource)->isEnabled());
        QCOMPARE(triggered.Combo(Page::kTriggerSource)->currentData().toInt(),
                 tqividcpowerTrigImmediate);
        QCOMPARE(triggered.Text(Page::kTriggeredVoltageLevel)->text(), QStringLiteral("4.5"));
    }

    // Opening the page, switching rows and applying without edits leaves the live bytes unchanged,
    // even when the stored trigger source is not among the listed entries.
    void openingNeverWrites() {
        PageBench bench;
        // The software source, which the list does not offer without its extension.
        bench.Live().SetExtensions(tqividcpowerTriggerExt);
        bench.Live().Channels()->Item(1)->SetTriggerSource(tqividcpowerSoftwareTrig);
        const auto before = bench.LiveBytes();
        Page page;
        page.SelectionChanged(*bench.control);
        // A stored value missing from the combo shows as no selection, index -1.
        QCOMPARE(page.Combo(Page::kTriggerSource)->currentIndex(), -1);
        page.List()->setCurrentRow(1);  // stores line 1 as shown
        page.List()->setCurrentRow(0);
        // Storing a row whose combo has no selection keeps the stored software source in the copy.
        QCOMPARE(bench.Copy().Channels()->Item(1)->TriggerSource(), tqividcpowerSoftwareTrig);
        page.Apply();
        // LiveBytes serialises the live properties, so equal bytes mean Apply changed nothing
        // stored.
        QCOMPARE(bench.LiveBytes(), before);
    }

    // Unchecking row 1 turns off the output of Item(2) in the copy. Remove drops the selected
    // channel and loads the one that remains. Removing the last channel leaves zero channels and
    // disables the value fields and the Remove button, and Apply carries the empty list to the
    // live settings.
    void lineChecksSwitchOutputsAndRemoveDropsTheSelectedChannel() {
        PageBench bench;
        Page page;
        page.SelectionChanged(*bench.control);
        page.List()->item(1)->setCheckState(Qt::Unchecked);
        QVERIFY(!bench.Copy().Channels()->Item(2)->OutputEnabled());
        QVERIFY(page.IsChanged());

        page.List()->setCurrentRow(0);
        page.RemoveButton()->click();
        QCOMPARE(Names(*bench.Copy().Channels()), std::vector<std::string>{"Channel2"});
        QCOMPARE(page.List()->count(), 1);
        QCOMPARE(page.RenameBox()->text(), QStringLiteral("Channel2"));
        page.RemoveButton()->click();
        QCOMPARE(bench.Copy().Channels()->Count(), 0);
        QVERIFY(!page.Text(Page::kVoltageLevel)->isEnabled());
        QVERIFY(!page.RemoveButton()->isEnabled());
        page.Apply();
        QCOMPARE(bench.Live().Channels()->Count(), 0);
    }
};

// Registers the suite under channels_page; the factory makes a new test object each time it is
// called.
const test::RegisterSuite kSuite("channels_page",
                                 [] { return std::make_unique<ChannelsPageTest>(); });

}  // namespace
}  // namespace tqivi

#include "channels_page_test.moc"
