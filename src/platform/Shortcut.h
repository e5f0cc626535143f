#pragma once

#include <QByteArray>
#include <QString>
#include <compare>
#include <cstdint>
#include <optional>

namespace ondrel::platform {

// One keyboard shortcut: a key and the modifiers held with it.
//
// The numbers are the ones the stored settings use: a key code is a virtual key
// code of the keyboard layout the settings were first written for (122 is F1, 120
// F2, 40 K), and the modifiers are bit flags (Shift 0x20000, Control 0x40000,
// Option 0x80000, Command 0x100000). On this desktop Option is Alt and Command is
// Super. Only those four bits are kept. Key code -1 is the empty shortcut: nothing
// recorded. A plain value; callable from any thread.
class Shortcut {
public:
    static constexpr int kNoKeyCode = -1;

    enum ModifierFlag : std::uint32_t {
        Shift = 0x20000,
        Control = 0x40000,
        Option = 0x80000,
        Command = 0x100000,
    };
    static constexpr std::uint32_t kModifierMask = 0x1E0000;

    // The X11 modifier masks the four flags stand for, and the two lock masks a
    // grab must also cover.
    enum X11Modifier : std::uint16_t {
        X11Shift = 0x01,
        X11Lock = 0x02,  // Caps Lock
        X11Control = 0x04,
        X11Mod1 = 0x08,  // Alt
        X11Mod2 = 0x10,  // Num Lock
        X11Mod4 = 0x40,  // Super
    };
    static constexpr std::uint16_t kX11ModifierMask = X11Shift | X11Control | X11Mod1 | X11Mod4;

    Shortcut() = default;
    Shortcut(int keyCode, std::uint32_t modifierFlags)
        : keyCode_(keyCode), modifierFlags_(modifierFlags & kModifierMask) {}

    int keyCode() const { return keyCode_; }
    std::uint32_t modifierFlags() const { return modifierFlags_; }
    bool isEmpty() const { return keyCode_ == kNoKeyCode; }
    // Whether the key code is one of the keys this program knows.
    bool isKnownKey() const;

    // What people read: "Super+F1", "Ctrl+Alt+K"; empty for the empty shortcut.
    QString text() const;
    // The key alone: "F1", "K", "Space"; empty when unknown.
    QString keyName() const;
    // The modifiers part of text(), each with its plus: "Ctrl+Alt+".
    QString modifiersText() const;

    // The stored form, UTF-8 JSON: {"KeyCode":122,"ModifierFlags":1048576}.
    QByteArray data() const;
    // Reads the stored form. Nothing, and `error` says why, when it is not JSON,
    // lacks either integer, or names a key this program does not know.
    static std::optional<Shortcut> fromData(const QByteArray& data, QString* error = nullptr);

    // The X11 side: the key's keysym (0 when unknown) and the modifier mask
    // (Shift, Control, Mod1, Mod4) of the flags.
    std::uint32_t x11Keysym() const;
    std::uint16_t x11Modifiers() const;

    // The key code of an X11 keysym or of a Qt::Key (with `keypad` for keys of the
    // numeric keypad, which Qt reports as the main keys with a keypad flag);
    // kNoKeyCode when it is not one of ours. Letters count in either case.
    static int keyCodeForX11Keysym(std::uint32_t keysym);
    static int keyCodeForQtKey(int qtKey, bool keypad);
    // The modifier flags of Qt::KeyboardModifiers (Meta is Super on this desktop).
    static std::uint32_t modifierFlagsForQtModifiers(int qtModifiers);

    // Function keys may be used without a modifier; a bare letter may not, as a
    // global shortcut it would take that key away from every program.
    bool isFunctionKey() const;

    friend auto operator<=>(const Shortcut&, const Shortcut&) = default;

private:
    int keyCode_ = kNoKeyCode;
    std::uint32_t modifierFlags_ = 0;
};

}  // namespace ondrel::platform
