/*
 * Checks that a shortcut, held as a key code plus modifier flags, survives each translation it
 * goes through: to readable text, to X11 keysyms and modifier masks and back, from Qt keys, and to
 * and from its stored JSON. Expected values are mostly written out as literals, so a changed table
 * entry fails against a fixed number. One test instead walks codes 0 to 127 and checks the key
 * table against itself. The last test feeds in malformed stored values and expects no shortcut,
 * plus a reason.
 */
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <set>

#include "platform/Shortcut.h"

namespace ondrel::platform {

// GoogleTest finds this by argument-dependent lookup, so it has to sit in Shortcut's own namespace
// and outside the unnamed one below. Failed comparisons then show the stored JSON.
void PrintTo(const Shortcut& shortcut, std::ostream* out) {
    *out << shortcut.data().toStdString();
}

namespace {

TEST(Shortcut, KeepsTheStoredNumbersAndOnlyTheFourModifierBits) {
    // Of the three bits passed in, just 0x100000 is one of the four modifiers; 0x100 and 0x800000
    // must be gone when the flags are read back.
    const Shortcut superF1(122, 0x100000 | 0x100 | 0x800000);
    EXPECT_EQ(superF1.keyCode(), 122);
    EXPECT_EQ(superF1.modifierFlags(), 0x100000u);
    EXPECT_TRUE(Shortcut().isEmpty());
    EXPECT_FALSE(superF1.isEmpty());
}

TEST(Shortcut, ReadsAsPeopleOnLinuxWriteIt) {
    const struct {
        Shortcut shortcut;
        const char* text;
    } cases[] = {
        {Shortcut(122, Shortcut::Command), "Super+F1"},
        {Shortcut(120, Shortcut::Command), "Super+F2"},
        {Shortcut(40, Shortcut::Control | Shortcut::Option), "Ctrl+Alt+K"},
        {Shortcut(89, Shortcut::kModifierMask), "Ctrl+Alt+Shift+Super+Keypad 7"},
        {Shortcut(49, Shortcut::Shift), "Shift+Space"},
        {Shortcut(18, Shortcut::Control), "Ctrl+1"},
        {Shortcut(126, 0), "Up"},
        {Shortcut(), ""},
    };
    // Modifiers come out in a fixed order whatever the bits: the full mask on key code 89 gives
    // Ctrl, Alt, Shift, Super, then the key name.
    for (const auto& c : cases) {
        EXPECT_EQ(c.shortcut.text(), c.text);
    }
}

TEST(Shortcut, MapsToX11AndBack) {
    const Shortcut superF1(122, Shortcut::Command);
    EXPECT_EQ(superF1.x11Keysym(), static_cast<std::uint32_t>(XK_F1));
    EXPECT_EQ(superF1.x11Modifiers(), Shortcut::X11Mod4);
    EXPECT_EQ(Shortcut(120, 0).x11Keysym(), static_cast<std::uint32_t>(XK_F2));
    EXPECT_EQ(Shortcut(40, Shortcut::kModifierMask).x11Modifiers(),
              Shortcut::X11Shift | Shortcut::X11Control | Shortcut::X11Mod1 | Shortcut::X11Mod4);
    EXPECT_EQ(Shortcut(40, 0).x11Keysym(), static_cast<std::uint32_t>(XK_k));
    // X11 has separate keysyms for k and K. Both lead to code 40, while the way out gives the
    // lower-case one.
    EXPECT_EQ(Shortcut::keyCodeForX11Keysym(XK_K), 40) << "upper case is the same key";
    // The exclamation mark is what Shift makes of a digit key on many layouts; such shifted
    // symbols have no key code here.
    EXPECT_EQ(Shortcut::keyCodeForX11Keysym(XK_exclam), Shortcut::kNoKeyCode);
    EXPECT_EQ(Shortcut(999, 0).x11Keysym(), 0u);

    EXPECT_EQ(Shortcut::keyCodeForQtKey(Qt::Key_K, false), 40);
    EXPECT_EQ(Shortcut::keyCodeForQtKey(Qt::Key_7, false), 26);
    // Qt uses the same Key_7 for both sevens, so the second argument decides: false gives 26, true
    // gives the keypad's 89.
    EXPECT_EQ(Shortcut::keyCodeForQtKey(Qt::Key_7, true), 89);
    EXPECT_EQ(Shortcut::keyCodeForQtKey(Qt::Key_Enter, true), 76);
    // Qt reports the keypad as a modifier too. It has no flag of its own and must not leak into
    // the result.
    EXPECT_EQ(Shortcut::modifierFlagsForQtModifiers(Qt::MetaModifier | Qt::KeypadModifier),
              Shortcut::Command);
    EXPECT_EQ(Shortcut::modifierFlagsForQtModifiers(Qt::ControlModifier | Qt::AltModifier |
                                                    Qt::ShiftModifier),
              Shortcut::Control | Shortcut::Option | Shortcut::Shift);
}

// Every known key code has one keysym and one key name, and every keysym leads back
// to its code: a slip in the table would grab one key and show another.
TEST(Shortcut, TheKeyTableIsOneToOne) {
    std::set<std::uint32_t> keysyms;
    std::set<QString> names;
    int known = 0;
    for (int code = 0; code < 128; ++code) {
        const Shortcut key(code, 0);
        if (!key.isKnownKey()) {
            EXPECT_EQ(key.x11Keysym(), 0u) << code;
            continue;
        }
        ++known;
        // insert().second is false for a value already in the set, so a keysym or name shared by
        // two codes fails at the second code.
        EXPECT_TRUE(keysyms.insert(key.x11Keysym()).second) << code;
        EXPECT_TRUE(names.insert(key.keyName()).second) << code;
        EXPECT_EQ(Shortcut::keyCodeForX11Keysym(key.x11Keysym()), code);
    }
    // 26 letters, 10 digits, 11 punctuation keys, Return, Tab, Space, Backspace and
    // Escape, F1-F20, 17 keypad keys, 6 navigation keys and 4 arrows.
    EXPECT_EQ(known, 26 + 10 + 11 + 5 + 20 + 17 + 6 + 4);
    // Function key codes do not run in order: F1 is 122, F2 is 120 and F10 is 109.
    EXPECT_TRUE(Shortcut(109, 0).isFunctionKey());  // F10
    EXPECT_FALSE(Shortcut(40, 0).isFunctionKey());
}

TEST(Shortcut, StoredFormIsCompactJsonThatReadsBack) {
    // 1048576 is 0x100000, the Command bit, in decimal. The 1048832 further down is that plus
    // 0x100, which reading drops.
    EXPECT_EQ(Shortcut(122, Shortcut::Command).data(),
              R"({"KeyCode":122,"ModifierFlags":1048576})");
    EXPECT_EQ(Shortcut().data(), R"({"KeyCode":-1,"ModifierFlags":0})");
    for (const Shortcut& s : {Shortcut(40, Shortcut::Control | Shortcut::Option), Shortcut()}) {
        EXPECT_EQ(Shortcut::fromData(s.data()), s);
    }
    // Bits outside the four are dropped, as when the value is made.
    EXPECT_EQ(Shortcut::fromData(R"({"ModifierFlags": 1048832, "KeyCode": 120})"),
              Shortcut(120, Shortcut::Command));
}

TEST(Shortcut, AStoredValueThatIsNotAShortcutSaysWhy) {
    // Valid JSON is not enough: both members must be integers, so 122.0 is refused although it
    // equals 122. Code -2 is refused too, while -1 reads back as the empty shortcut.
    const struct {
        const char* data;
        const char* why;
    } cases[] = {
        {"", "not JSON"},
        {"\x04\x0bstreamtyped", "not JSON"},
        {R"({"KeyCode":122})", "no integer KeyCode and ModifierFlags"},
        {R"({"KeyCode":"122","ModifierFlags":0})", "no integer KeyCode and ModifierFlags"},
        {R"({"KeyCode":122.0,"ModifierFlags":0})", "no integer KeyCode and ModifierFlags"},
        {R"([122,1048576])", "no integer KeyCode and ModifierFlags"},
        {R"({"KeyCode":10,"ModifierFlags":0})", "key code 10 is not a key"},
        {R"({"KeyCode":-2,"ModifierFlags":0})", "key code -2 is not a key"},
        {R"({"KeyCode":122,"ModifierFlags":-1})", "ModifierFlags -1 are not flags"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data);
        QString why;
        EXPECT_EQ(Shortcut::fromData(c.data, &why), std::nullopt);
        // Comparing the start alone leaves the message free to go on with details.
        EXPECT_TRUE(why.startsWith(QString::fromLatin1(c.why))) << why.toStdString();
    }
}

}  // namespace
}  // namespace ondrel::platform
