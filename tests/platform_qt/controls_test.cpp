// SPDX-License-Identifier: MIT
// The controls' own messages and what the user does to them: spin buttons
// over string arrays, check boxes, the entry field, disabled controls.
#include "scripted_user.h"
#include "test_dialogs.h"

#include "platform/pm_ctl.h"
#include "platform/pm_win.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QCoreApplication>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionButton>

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace twtest;

// The "*" at index 0 makes every month's index its number, so "Mar" is 3 and "Dec" is 12. The
// array has 13 entries.
const char* const kMonths[] = {"*", "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Most tests go through withForm(), which fills the spin button first. Those that need a reaction
// of their own to messages, or a fresh dialog for each case, open the form themselves.
class ControlsTest : public ::testing::Test {
protected:
    void SetUp() override { resetRecording(); }
    void TearDown() override
    {
        resetRecording();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Opens the form with the months in its spin button and runs `script`
    // on it; the script need not close it.
    static void withForm(const Script& script)
    {
        // Has to be in place before WinDlgBox, because WM_INITDLG arrives while that call is
        // creating the dialog.
        respondWithArrays();
        ScriptedUser user;
        user.then([&](OpenWindow& w) {
            script(w);
            if (w.isOpen())
                WinDismissDlg(w.dialog(), 0);
        });
        // Runs the queued step inside its modal loop and returns after the dismissal, so script
        // and whatever it captured stay valid throughout.
        WinDlgBox(HWND_DESKTOP, NULLHANDLE, recordingProc, NULLHANDLE, kFormDialog, nullptr);
    }

    static void respondWithArrays()
    {
        respondWith([](HWND dialog, ULONG msg, MPARAM, MPARAM) -> std::optional<MRESULT> {
            if (msg == WM_INITDLG)
                WinSendDlgItemMsg(dialog, kSpin, SPBM_SETARRAY, MPFROMP(kMonths), MPFROMLONG(13));
            // Gives no answer of its own, not even to WM_INITDLG.
            return std::nullopt;
        });
    }
};

// Offers the first count months. The count may be 0 but must not exceed 13, the length of kMonths.
BOOL setArray(OpenWindow& w, LONG count)
{
    return LONGFROMMR(WinSendDlgItemMsg(w.dialog(), kSpin, SPBM_SETARRAY, MPFROMP(kMonths), MPFROMLONG(count)));
}

BOOL setIndex(OpenWindow& w, LONG index)
{
    // TRUE if the array has an entry at that index, and FALSE if the control had to settle for the
    // nearest one.
    return LONGFROMMR(WinSendDlgItemMsg(w.dialog(), kSpin, SPBM_SETCURRENTVALUE, MPFROMLONG(index), MPVOID));
}

// SPBM_QUERYVALUE as the program asks it: a LONG, no text buffer.
LONG queryIndex(OpenWindow& w, USHORT rule = SPBQ_UPDATEIFVALID, BOOL* valid = nullptr)
{
    // No entry has this index, so a query that writes nothing shows up as a wrong value and not as
    // a plausible 0.
    LONG index = -12345;
    // The low half of the second parameter is the buffer length, 0 as no text is wanted, and the
    // high half is the rule for typed text.
    MRESULT r = WinSendDlgItemMsg(w.dialog(), kSpin, SPBM_QUERYVALUE, MPFROMP(&index), MPFROM2SHORT(0, rule));
    // The message's own result says whether the text in the field counted as valid; the index
    // comes back through the pointer either way.
    if (valid != nullptr)
        *valid = LONGFROMMR(r);
    return index;
}

// The steps build on one another in a single dialog, so their order matters. From "Nov" at 11, an
// array cut to 5 entries leaves 4, "Apr"; going back to 13 entries keeps 4 and does not return to
// 11.
TEST_F(ControlsTest, SpinButtonShowsTheEntryItIsSetTo)
{
    // Must differ from every count and index in use. -1 would not do, as it is one of the indexes
    // tried.
    constexpr LONG kKeep = -100; // the step does not send that message
    struct Step {
        LONG count;  // SPBM_SETARRAY with the first `count` months
        LONG index;  // SPBM_SETCURRENTVALUE
        BOOL setOk;
        LONG expected;
        const char* shown;
        const char* why;
    };
    const Step steps[] = {
        {kKeep, kKeep, TRUE, 0, "*", "a new array starts at its first entry"},
        {kKeep, 3, TRUE, 3, "Mar", "an index inside the array"},
        {kKeep, 12, TRUE, 12, "Dec", "the last entry"},
        {kKeep, 13, FALSE, 12, "Dec", "past the end: the nearest entry, and the call fails"},
        {kKeep, -1, FALSE, 0, "*", "a negative index: the first entry"},
        {kKeep, 11, TRUE, 11, "Nov", ""},
        {5, kKeep, TRUE, 4, "Apr", "a shorter array moves an entry past its end to its last"},
        {13, kKeep, TRUE, 4, "Apr", "a longer array keeps the current entry"},
        {kKeep, 2, TRUE, 2, "Feb", ""},
        {5, kKeep, TRUE, 2, "Feb", "a shorter array that still holds the entry keeps it"},
        {0, kKeep, TRUE, 0, "", "an empty array shows nothing"},
        {0, 3, FALSE, 0, "", "and has no entry to select"},
    };
    withForm([&](OpenWindow& w) {
        for (const Step& s : steps) {
            if (s.count != kKeep) {
                // Setting an array succeeds whatever its length, even 0.
                EXPECT_EQ(setArray(w, s.count), TRUE) << s.why;
            }
            if (s.index != kKeep) {
                EXPECT_EQ(setIndex(w, s.index), s.setOk) << s.why;
            }
            // After the array is emptied the index still reads 0, so only the shown text tells
            // that state from the first entry.
            EXPECT_EQ(queryIndex(w), s.expected) << s.why;
            EXPECT_EQ(w.shownText(kSpin).toStdString(), s.shown) << s.why;
        }
    });
}

// A query is not a plain read: depending on its rule it may take the typed text as the new entry,
// or put the old entry back over it. Each case checks the index, the result and what the field
// shows afterwards.
TEST_F(ControlsTest, TypedTextCountsOnlyWhenItNamesAnEntry)
{
    struct Case {
        const char* typed;
        USHORT rule;
        LONG expected;
        const char* shownAfter;
        BOOL valid;
        const char* why;
    };
    const Case cases[] = {
        {"Mar", SPBQ_UPDATEIFVALID, 3, "Mar", TRUE, "an entry's text selects the entry"},
        {" mar ", SPBQ_UPDATEIFVALID, 3, "Mar", TRUE, "case and blanks aside, it still names the entry"},
        {"Mars", SPBQ_UPDATEIFVALID, 1, "Jan", FALSE, "other text is refused, and the entry shows again"},
        {"", SPBQ_UPDATEIFVALID, 1, "Jan", FALSE, "an emptied field is refused too"},
        {"Mar", SPBQ_DONOTUPDATE, 1, "Mar", TRUE, "SPBQ_DONOTUPDATE does not look at the typing"},
        {"xyz", SPBQ_ALWAYSUPDATE, 1, "Jan", FALSE, "SPBQ_ALWAYSUPDATE puts the entry back over bad text"},
    };
    withForm([&](OpenWindow& w) {
        for (const Case& c : cases) {
            // Every case starts from "Jan", so an expected 1 means that the typing was refused or
            // ignored.
            setIndex(w, 1);
            w.replaceText(kSpin, QString::fromUtf8(c.typed));
            // An empty string has no keys to type, so Backspace is what clears the field.
            if (*c.typed == '\0')
                w.pressKey(Qt::Key_Backspace);
            // Starts as FALSE so that a TRUE can only have come from the query.
            BOOL valid = FALSE;
            // With SPBQ_DONOTUPDATE "Mar" stays in the field while the index is still 1, and the
            // call reports success.
            EXPECT_EQ(queryIndex(w, c.rule, &valid), c.expected) << c.why;
            EXPECT_EQ(valid, c.valid) << c.why;
            EXPECT_EQ(w.shownText(kSpin).toStdString(), c.shownAfter) << c.why;
        }
    });
}

TEST_F(ControlsTest, ArrowKeysSpinAndWrapAround)
{
    withForm([](OpenWindow& w) {
        setIndex(w, 1);
        // Two steps from 1 lead to 3.
        w.spinUp(kSpin, 2);
        EXPECT_EQ(w.spinIndex(kSpin), 3);
        setIndex(w, 12);
        w.spinUp(kSpin);
        EXPECT_EQ(w.spinIndex(kSpin), 0) << "up from the last entry wraps to the first";
        EXPECT_EQ(w.shownText(kSpin).toStdString(), "*");
        w.spinDown(kSpin);
        EXPECT_EQ(w.spinIndex(kSpin), 12) << "down from the first wraps to the last";
        // "Jun" is entry 6 and has not been queried, so reaching 7 shows that the spin takes the
        // typed text first. Starting from the old entry, 12, it would have wrapped to 0.
        w.replaceText(kSpin, "Jun");
        w.spinUp(kSpin);
        EXPECT_EQ(w.spinIndex(kSpin), 7) << "valid typing counts before the spin";
        EXPECT_EQ(w.shownText(kSpin).toStdString(), "Jul");
    });
}

// The notification has to come after the typed text was judged. The dialog asks from within
// SPBN_KILLFOCUS with a rule that ignores typing, so a control that notified first would report
// the old index.
TEST_F(ControlsTest, SpinButtonReportsLosingTheFocusWithTheTypedValueTaken)
{
    std::vector<LONG> indexAtKillFocus;
    int setFocus = 0;
    // Takes the place of respondWithArrays(), so it has to fill the spin button itself. Its
    // captured locals outlive the dialog, which is closed before this test returns.
    respondWith([&](HWND dialog, ULONG msg, MPARAM mp1, MPARAM) -> std::optional<MRESULT> {
        if (msg == WM_INITDLG)
            WinSendDlgItemMsg(dialog, kSpin, SPBM_SETARRAY, MPFROMP(kMonths), MPFROMLONG(13));
        // The first parameter of WM_CONTROL carries the control's id in its low half and the
        // notification code in its high half.
        if (msg == WM_CONTROL && SHORT1FROMMP(mp1) == kSpin && SHORT2FROMMP(mp1) == SPBN_SETFOCUS)
            ++setFocus;
        if (msg == WM_CONTROL && SHORT1FROMMP(mp1) == kSpin && SHORT2FROMMP(mp1) == SPBN_KILLFOCUS) {
            // -1 would remain if the query failed, and would show in the list of results.
            LONG index = -1;
            // Ask the way the program does, leaving the typed text alone.
            WinSendDlgItemMsg(dialog, kSpin, SPBM_QUERYVALUE, MPFROMP(&index), MPFROM2SHORT(0, SPBQ_DONOTUPDATE));
            indexAtKillFocus.push_back(index);
        }
        return std::nullopt;
    });
    ScriptedUser user;
    user.then([](OpenWindow& w) {
        // The spin button has the focus from the start, which accounts for the first of the two
        // SPBN_SETFOCUS.
        ASSERT_EQ(w.focusedId(), kSpin);
        w.replaceText(kSpin, "Oct");
        w.pressTab();
        EXPECT_EQ(w.focusedId(), kEntry);
        // Gives the focus back, for the second SPBN_SETFOCUS, so that the refused text is left by
        // a mouse click where "Oct" was left by Tab.
        w.click(kSpin);
        w.replaceText(kSpin, "Smarch");
        w.click(kCheck);
        EXPECT_EQ(w.shownText(kSpin).toStdString(), "Oct") << "refused typing gives way to the entry";
        EXPECT_EQ(w.itemText(kSpin), "Oct");
        w.pressEsc();
    });
    EXPECT_EQ(WinDlgBox(HWND_DESKTOP, NULLHANDLE, recordingProc, NULLHANDLE, kFormDialog, nullptr), DID_CANCEL);
    // "Oct" is entry 10. The second 10 is that same entry, kept when "Smarch" was refused.
    EXPECT_EQ(indexAtKillFocus, (std::vector<LONG>{10, 10}))
        << "Tab away from \"Oct\" takes it; leaving \"Smarch\" keeps October";
    EXPECT_EQ(setFocus, 2);
}

// Text the program sets in place of an entry, such as a stored value the
// list lacks, stays until the user spins or types an entry; refused typing
// brings it back, and it never counts as an entry.
TEST_F(ControlsTest, ProgramTextStandsInForTheEntryUntilTheUserActs)
{
    withForm([](OpenWindow& w) {
        setIndex(w, 12);
        WinSetDlgItemText(w.dialog(), kSpin, "Month 13");
        EXPECT_EQ(w.shownText(kSpin).toStdString(), "Month 13");
        // Starts as TRUE so that the FALSE expected below must come from the query.
        BOOL valid = TRUE;
        EXPECT_EQ(queryIndex(w, SPBQ_UPDATEIFVALID, &valid), 12) << "the index underneath stays";
        EXPECT_EQ(valid, FALSE) << "the text is no entry";
        EXPECT_EQ(w.itemText(kSpin), "Month 13") << "a query leaves the program's text";

        w.click(kSpin);
        w.pressTab();
        EXPECT_EQ(w.itemText(kSpin), "Month 13") << "the focus passing through leaves it";
        // Cutting the array to 5 entries also moves the entry underneath from 12 to 4, though the
        // field does not show it.
        setArray(w, 5);
        EXPECT_EQ(w.itemText(kSpin), "Month 13") << "a new array leaves it";
        // Puts the long array, entry 12 and the program's text back, since the shorter array has
        // moved the entry underneath.
        setArray(w, 13);
        setIndex(w, 12);
        WinSetDlgItemText(w.dialog(), kSpin, "Month 13");

        // Typing covers the program's text without discarding it. Refusing the typing goes back to
        // "Month 13" and not to "Dec", the entry underneath.
        w.replaceText(kSpin, "Smarch");
        EXPECT_EQ(queryIndex(w), 12);
        EXPECT_EQ(w.itemText(kSpin), "Month 13") << "refused typing brings the program's text back";
        w.replaceText(kSpin, "Smarch");
        w.pressTab();
        EXPECT_EQ(w.itemText(kSpin), "Month 13") << "so does leaving the field";

        // Once an entry has been typed the program's text is forgotten, and the field shows the
        // array's own spelling, "Feb" for "feb".
        w.replaceText(kSpin, "feb");
        w.pressTab();
        EXPECT_EQ(w.itemText(kSpin), "Feb") << "typing an entry selects it";
        EXPECT_EQ(queryIndex(w, SPBQ_UPDATEIFVALID, &valid), 2);
        EXPECT_EQ(valid, TRUE);

        // Covers "Feb", entry 2. The spin steps from there to 3 and drops the program's text.
        WinSetDlgItemText(w.dialog(), kSpin, "Month 13");
        w.spinUp(kSpin);
        EXPECT_EQ(w.itemText(kSpin), "Mar") << "a spin goes on from the entry underneath";
        EXPECT_EQ(queryIndex(w), 3);
    });
}

// A name longer than the field shows from its start, and whole in the
// tooltip, however it got there.
TEST_F(ControlsTest, SpinButtonShowsTheStartOfALongEntry)
{
    // Lives until the dialog has closed, so the control may refer to these strings for as long as
    // it exists.
    const char* const names[] = {"None", "A very long name indeed", "Another rather long name"};
    withForm([&](OpenWindow& w) {
        WinSendDlgItemMsg(w.dialog(), kSpin, SPBM_SETARRAY, MPFROMP(names), MPFROMLONG(3));
        // The text field inside the spin button, which is where the cursor position can be read.
        auto* field = w.control(kSpin)->findChild<QLineEdit*>();
        ASSERT_NE(field, nullptr);
        // With a wider field the whole name would fit, and nothing would need to scroll.
        ASSERT_LT(field->width(), field->fontMetrics().horizontalAdvance(QString::fromUtf8(names[1])))
            << "the test needs a name wider than the field";
        // Each step is a different way for a text to arrive: index 1, a spin to 2, the focus
        // leaving and returning, text set by the program, and a spin down from 2 back to 1.
        const std::function<void()> steps[] = {
            [&] { setIndex(w, 1); },
            [&] { w.spinUp(kSpin); },
            [&] { w.pressTab(); w.pressBacktab(); },
            [&] { WinSetDlgItemText(w.dialog(), kSpin, names[1]); },
            [&] { w.spinDown(kSpin); },
        };
        for (std::size_t i = 0; i < std::size(steps); ++i) {
            steps[i]();
            // Adds the step and the text in the field to any failure below, as the steps
            // themselves carry no description.
            SCOPED_TRACE("step " + std::to_string(i) + ": " + field->text().toStdString());
            EXPECT_EQ(field->cursorPosition(), 0) << "the field scrolls to where its cursor is";
            EXPECT_EQ(w.control(kSpin)->toolTip(), field->text());
        }
    });
}

// The control keeps the number it was given, and any number but 0 is shown as checked. A click
// goes by what is shown and leaves 0 or 1: from 2, one click gives 0 and a second gives 1.
TEST_F(ControlsTest, CheckBoxPassesItsStateThroughUntilTheUserClicks)
{
    struct Case {
        USHORT set;
        int clicks;
        USHORT expected;
        bool shownChecked;
        const char* why;
    };
    const Case cases[] = {
        {0, 0, 0, false, "unchecked"},
        {1, 0, 1, true, "checked"},
        {2, 0, 2, true, "any other state comes back as it was set, shown checked"},
        {200, 1, 0, false, "a click on a box shown checked unchecks it: 0"},
        {0, 1, 1, true, "a click on an empty box: 1"},
        {2, 2, 1, true, "two clicks"},
    };
    withForm([&](OpenWindow& w) {
        // A new dialog's check box starts at 0, which is what the first BM_SETCHECK has to return.
        USHORT previous = 0;
        for (const Case& c : cases) {
            const MRESULT old = WinSendDlgItemMsg(w.dialog(), kCheck, BM_SETCHECK, MPFROMSHORT(c.set), MPVOID);
            EXPECT_EQ(SHORT1FROMMR(old), previous) << c.why << ": BM_SETCHECK returns the state before";
            for (int i = 0; i < c.clicks; ++i)
                w.click(kCheck);
            // Reads the stored number, while the next check reads what the user sees; for 2 and
            // 200 these are not the same thing.
            EXPECT_EQ(w.checkState(kCheck), c.expected) << c.why;
            EXPECT_EQ(static_cast<QCheckBox*>(w.control(kCheck))->isChecked(), c.shownChecked) << c.why;
            // Carries the state left by the clicks to the next case, where BM_SETCHECK must return
            // it.
            previous = c.expected;
        }
    });
    int clicked = 0;
    // Counted after the dialog has closed, from the recorded messages. The cases click 1 + 1 + 2 =
    // 4 times, and a BM_SETCHECK that notified as well would raise the total.
    for (const Seen& s : seenMessages())
        if (s.msg == WM_CONTROL && SHORT1FROMMP(s.mp1) == kCheck && SHORT2FROMMP(s.mp1) == BN_CLICKED)
            ++clicked;
    EXPECT_EQ(clicked, 4) << "each click tells the dialog";
}

TEST_F(ControlsTest, EntryFieldLimitAndTextReadBackWhole)
{
    const std::string hundred(100, 'm');
    // The last letter takes two bytes. The text needs 101 bytes with its NUL, so a buffer of 100
    // is one short and must lose the whole letter.
    const std::string withE = std::string(98, 'a') + "\xC3\xA9"; // 98 + 2 bytes: 99 characters
    struct Case {
        int limit; // EM_SETTEXTLIMIT, or 0 for none
        bool typed; // typed by the user, else WinSetDlgItemText
        std::string text;
        // The size in bytes handed to the query, with the closing NUL included.
        LONG buffer;
        std::string expected;
        const char* why;
    };
    const Case cases[] = {
        {100, true, hundred + "xyz", 200, hundred, "typing stops at the limit of 100 characters"},
        {100, true, hundred, 100, hundred.substr(0, 99), "a 100-byte buffer holds 99 bytes and the NUL"},
        {100, true, withE, 100, std::string(98, 'a'), "a character that does not fit is left out whole"},
        {100, false, withE, 101, withE, "a buffer that holds it all"},
        {100, false, "Set by the program", 100, "Set by the program", "WinSetDlgItemText shows the text"},
        {0, false, std::string(40, 'x'), 100, std::string(32, 'x'), "without a limit the field keeps 32"},
    };
    // A new dialog for each case, so that a limit set in one does not carry over and the last case
    // really has none.
    for (const Case& c : cases) {
        resetRecording();
        ScriptedUser user;
        user.then([&](OpenWindow& w) {
            // Set before any text goes in, because without it the field would keep only 32
            // characters.
            if (c.limit > 0)
                WinSendDlgItemMsg(w.dialog(), kEntry, EM_SETTEXTLIMIT, MPFROMSHORT(static_cast<USHORT>(c.limit)),
                                  MPVOID);
            if (c.typed)
                w.type(kEntry, QString::fromStdString(c.text));
            else
                WinSetDlgItemText(w.dialog(), kEntry, c.text.c_str());
            EXPECT_EQ(w.itemText(kEntry, c.buffer), c.expected) << c.why;
            // A buffer of 1000 is far larger than any of the texts, so this compares what the
            // field holds, free of the cut made by a small buffer.
            EXPECT_EQ(w.shownText(kEntry).toStdString(), w.itemText(kEntry, 1000)) << c.why << ": shown = read";
            w.pressEsc();
        });
        WinDlgBox(HWND_DESKTOP, NULLHANDLE, recordingProc, NULLHANDLE, kFormDialog, nullptr);
    }
}

// The limit counts the bytes the program reads back, UTF-8: what the field
// shows is what it hands over, and no character is ever cut in half.
TEST_F(ControlsTest, EntryFieldLimitCountsTheBytesItHandsOver)
{
    const QString japanese = QString::fromUtf8("予定表の確認と歯医者の予約を忘れないこと毎週金曜日の午後三時に会議室で打ち合わせ"
                                               "をして資料を準備する明日まで");
    // Its first 54 characters are 45 letters of two bytes and 9 blanks and commas of one: 90 + 9 =
    // 99 bytes, exactly the limit.
    const QString cyrillic = QString::fromUtf8("Позвонить маме в воскресенье вечером и купить хлеба, молока, сыра.");
    // Cutting by UTF-16 units could leave half of it behind. At 4 bytes it does not fit in the 2
    // left after 97, so nothing of it may appear.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x8E\x82");   // 4 bytes, two UTF-16 units
    // After 97 letters and a "c" one byte is left. The plain "e" would fit in it but would lose
    // its accent, so the two are left out together.
    const QString accented = QString::fromUtf8("e\xCC\x81");       // e and a combining accent, 3 bytes
    // The three ways text gets in. Typing goes on after a character that does not fit, so "é" is
    // taken after "日" was refused; a paste or a text from the program is cut at one point.
    enum class How { Type, Paste, Program };
    struct Case {
        const char* why;
        QString before;   // set by the program first
        // Counted in the text set before. The paste at 2 finds 93 bytes in the field and room for
        // 6, so six of the twenty letters go in and "END" is untouched.
        int cursor;       // where the user acts; -1: the end
        How how;
        QString text;
        QString shown;    // what the field then shows and hands over
    };
    // Leaves two bytes of the 99: enough for "é" or "bb", too little for "日" with its 3 bytes or
    // the emoji with its 4.
    const QString a97(97, 'a');
    const Case cases[] = {
        {"54 Japanese characters typed: 33 of 3 bytes fit", "", -1, How::Type, japanese.left(54), japanese.left(33)},
        {"a pasted 120-byte Cyrillic text: the first 99 bytes", "", -1, How::Paste, cyrillic, cyrillic.left(54)},
        {"a full field takes no more in its middle", a97 + "bb", 3, How::Type, "Z", a97 + "bb"},
        {"the room left takes a 2-byte letter, not a 3-byte one", a97, 5, How::Type,
         QString::fromUtf8("日é"), a97.left(5) + QString::fromUtf8("é") + a97.mid(5)},
        {"a pasted text is cut where it goes in, the text after it stays", QString(90, 'x') + "END", 2, How::Paste,
         QString(20, 'p'), "xx" + QString(6, 'p') + QString(88, 'x') + "END"},
        {"an emoji across the limit is left out whole", a97, -1, How::Type, emoji, a97},
        {"an accent stays with its letter", QString(97, 'b'), -1, How::Paste, "c" + accented, QString(97, 'b') + "c"},
        {"the program's text is cut at its end", "", -1, How::Program, QString(98, 'q') + QString::fromUtf8("Ж"),
         QString(98, 'q')},
    };
    for (const Case& c : cases) {
        ScriptedUser user;
        user.then([&](OpenWindow& w) {
            // Comes before the first text, which is up to 99 bytes long and would otherwise be cut
            // to 32.
            WinSendDlgItemMsg(w.dialog(), kEntry, EM_SETTEXTLIMIT, MPFROMSHORT(99), MPVOID);
            WinSetDlgItemText(w.dialog(), kEntry, c.before.toUtf8().constData());
            if (c.how == How::Program) {
                WinSetDlgItemText(w.dialog(), kEntry, c.text.toUtf8().constData());
            } else {
                // The click gives the field the focus but may also move the cursor, so the
                // position is set after it.
                w.click(kEntry);
                w.field(kEntry)->setCursorPosition(c.cursor < 0 ? static_cast<int>(c.before.size()) : c.cursor);
                if (c.how == How::Type) {
                    w.typeHere(c.text);
                } else {
                    // Goes through the clipboard and the real key, so the text takes the same way
                    // in as a user's paste.
                    QGuiApplication::clipboard()->setText(c.text);
                    w.pressKey(Qt::Key_V, Qt::ControlModifier);
                }
            }
            EXPECT_EQ(w.shownText(kEntry).toStdString(), c.shown.toStdString()) << c.why;
            // 99 bytes and the NUL just fill this buffer, so even a full field has to come back
            // whole.
            EXPECT_EQ(w.itemText(kEntry, 100), c.shown.toStdString()) << c.why << ": read back in 100 bytes";
            w.pressEsc();
        });
        WinDlgBox(HWND_DESKTOP, NULLHANDLE, recordingProc, NULLHANDLE, kFormDialog, nullptr);
    }
}

// A long text the program sets opens at its start, not scrolled to its end.
TEST_F(ControlsTest, EntryFieldShowsTheStartOfTheProgramsText)
{
    ScriptedUser user;
    user.then([&](OpenWindow& w) {
        // The text is 6 + 80 = 86 bytes long. Under this limit it is kept whole and is long enough
        // for the start to matter.
        WinSendDlgItemMsg(w.dialog(), kEntry, EM_SETTEXTLIMIT, MPFROMSHORT(99), MPVOID);
        WinSetDlgItemText(w.dialog(), kEntry, (std::string("Start ") + std::string(80, 'x')).c_str());
        EXPECT_EQ(w.field(kEntry)->cursorPosition(), 0);
        w.pressEsc();
    });
    WinDlgBox(HWND_DESKTOP, NULLHANDLE, recordingProc, NULLHANDLE, kFormDialog, nullptr);
}

// A check box's box grows with its font, as its text and the other
// controls do, and its text stays beside it.
TEST_F(ControlsTest, CheckBoxFollowsTheFontSize)
{
    withForm([](OpenWindow& w) {
        auto* box = qobject_cast<QCheckBox*>(w.control(kCheck));
        ASSERT_NE(box, nullptr);
        // Asks the style where it puts the box and the text. The option is filled in anew on each
        // call, so it reflects the font the check box has at that moment.
        auto parts = [box] {
            QStyleOptionButton option;
            option.initFrom(box);
            option.text = box->text();
            return std::make_pair(box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box),
                                  box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box));
        };
        const auto [plainBox, plainText] = parts();
        QFont large = box->font();
        large.setPixelSize(36); // three times the pinned 12 pixels
        box->setFont(large);
        const auto [largeBox, largeText] = parts();
        // The font grows threefold, but twice the height is enough here, as a style may round or
        // add a fixed margin.
        EXPECT_GE(largeBox.height(), 2 * plainBox.height()) << plainBox.height() << " -> " << largeBox.height();
        EXPECT_EQ(largeBox.width(), largeBox.height()) << "still square";
        EXPECT_GE(largeText.left(), largeBox.right()) << "the text beside the box";
        // The room the control asks for has to grow along with the box, or a layout would cut the
        // box off.
        EXPECT_GE(box->sizeHint().height(), largeBox.height());
    });
}

// The same button is clicked twice, disabled and then enabled, so the difference can only come
// from WinEnableWindow.
TEST_F(ControlsTest, DisabledControlsIgnoreTheUserUntilEnabled)
{
    ScriptedUser user;
    user.then([](OpenWindow& w) {
        // The widget's state and the answer the program gets from WinIsWindowEnabled are checked
        // separately, as the two have to agree.
        EXPECT_FALSE(w.control(kDisabledSpin)->isEnabled());
        EXPECT_FALSE(WinIsWindowEnabled(WinWindowFromID(w.dialog(), kDisabledSpin)));
        EXPECT_FALSE(w.control(kHelp)->isEnabled());
        EXPECT_TRUE(w.control(kOk)->isEnabled());
        w.click(kHelp);
        EXPECT_TRUE(w.isOpen()) << "a disabled button sends nothing";
        WinEnableWindow(WinWindowFromID(w.dialog(), kHelp), TRUE);
        EXPECT_TRUE(w.control(kHelp)->isEnabled());
        // Now the click gets through and ends the dialog, so no dismissal is needed here.
        w.click(kHelp);
    });
    // The result is the id of the button that closed the dialog, which shows it was the second
    // click and nothing else that did so.
    EXPECT_EQ(WinDlgBox(HWND_DESKTOP, NULLHANDLE, recordingProc, NULLHANDLE, kFormDialog, nullptr), kHelp);
}

} // namespace
