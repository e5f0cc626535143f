/*
 * Translates a shortcut between its stored numbers, readable text, X11 values and Qt values. Two
 * constant tables drive this: one row per key and one row per modifier, each row holding the same
 * thing in every notation. Conversions scan a table for one column and return another, so a new
 * key needs just a new row. Stored JSON is checked in fromData before a Shortcut is built from it,
 * while the constructor itself accepts any key code, which is why the other methods also handle
 * codes missing from the table.
 */
#include "platform/Shortcut.h"

#include <X11/keysym.h>

#include <Qt>
#include <array>

#include "platform/Json.h"

namespace ondrel::platform {

namespace {

// One key in every notation. The keypad flag separates rows that share a Qt key: codes 29 and 82
// both carry Key_0, but the second is the keypad's.
struct Key {
    int keyCode;
    std::uint32_t keysym;
    int qtKey;
    bool keypad;
    const char* name;
};

// The keys of a full-size keyboard that a shortcut may use, by the stored key
// code. The letters' keysyms are the lower-case ones, which the keyboard map lists
// first.
constexpr Key kKeys[] = {
    {0, XK_a, Qt::Key_A, false, "A"},
    {1, XK_s, Qt::Key_S, false, "S"},
    {2, XK_d, Qt::Key_D, false, "D"},
    {3, XK_f, Qt::Key_F, false, "F"},
    {4, XK_h, Qt::Key_H, false, "H"},
    {5, XK_g, Qt::Key_G, false, "G"},
    {6, XK_z, Qt::Key_Z, false, "Z"},
    {7, XK_x, Qt::Key_X, false, "X"},
    {8, XK_c, Qt::Key_C, false, "C"},
    {9, XK_v, Qt::Key_V, false, "V"},
    {11, XK_b, Qt::Key_B, false, "B"},
    {12, XK_q, Qt::Key_Q, false, "Q"},
    {13, XK_w, Qt::Key_W, false, "W"},
    {14, XK_e, Qt::Key_E, false, "E"},
    {15, XK_r, Qt::Key_R, false, "R"},
    {16, XK_y, Qt::Key_Y, false, "Y"},
    {17, XK_t, Qt::Key_T, false, "T"},
    {18, XK_1, Qt::Key_1, false, "1"},
    {19, XK_2, Qt::Key_2, false, "2"},
    {20, XK_3, Qt::Key_3, false, "3"},
    {21, XK_4, Qt::Key_4, false, "4"},
    {22, XK_6, Qt::Key_6, false, "6"},
    {23, XK_5, Qt::Key_5, false, "5"},
    {24, XK_equal, Qt::Key_Equal, false, "="},
    {25, XK_9, Qt::Key_9, false, "9"},
    {26, XK_7, Qt::Key_7, false, "7"},
    {27, XK_minus, Qt::Key_Minus, false, "-"},
    {28, XK_8, Qt::Key_8, false, "8"},
    {29, XK_0, Qt::Key_0, false, "0"},
    {30, XK_bracketright, Qt::Key_BracketRight, false, "]"},
    {31, XK_o, Qt::Key_O, false, "O"},
    {32, XK_u, Qt::Key_U, false, "U"},
    {33, XK_bracketleft, Qt::Key_BracketLeft, false, "["},
    {34, XK_i, Qt::Key_I, false, "I"},
    {35, XK_p, Qt::Key_P, false, "P"},
    {36, XK_Return, Qt::Key_Return, false, "Return"},
    {37, XK_l, Qt::Key_L, false, "L"},
    {38, XK_j, Qt::Key_J, false, "J"},
    {39, XK_apostrophe, Qt::Key_Apostrophe, false, "'"},
    {40, XK_k, Qt::Key_K, false, "K"},
    {41, XK_semicolon, Qt::Key_Semicolon, false, ";"},
    {42, XK_backslash, Qt::Key_Backslash, false, "\\"},
    {43, XK_comma, Qt::Key_Comma, false, ","},
    {44, XK_slash, Qt::Key_Slash, false, "/"},
    {45, XK_n, Qt::Key_N, false, "N"},
    {46, XK_m, Qt::Key_M, false, "M"},
    {47, XK_period, Qt::Key_Period, false, "."},
    {48, XK_Tab, Qt::Key_Tab, false, "Tab"},
    {49, XK_space, Qt::Key_Space, false, "Space"},
    {50, XK_grave, Qt::Key_QuoteLeft, false, "`"},
    {51, XK_BackSpace, Qt::Key_Backspace, false, "Backspace"},
    {53, XK_Escape, Qt::Key_Escape, false, "Esc"},
    {64, XK_F17, Qt::Key_F17, false, "F17"},
    {65, XK_KP_Decimal, Qt::Key_Period, true, "Keypad ."},
    {67, XK_KP_Multiply, Qt::Key_Asterisk, true, "Keypad *"},
    {69, XK_KP_Add, Qt::Key_Plus, true, "Keypad +"},
    {75, XK_KP_Divide, Qt::Key_Slash, true, "Keypad /"},
    {76, XK_KP_Enter, Qt::Key_Enter, true, "Keypad Enter"},
    {78, XK_KP_Subtract, Qt::Key_Minus, true, "Keypad -"},
    {79, XK_F18, Qt::Key_F18, false, "F18"},
    {80, XK_F19, Qt::Key_F19, false, "F19"},
    {81, XK_KP_Equal, Qt::Key_Equal, true, "Keypad ="},
    {82, XK_KP_0, Qt::Key_0, true, "Keypad 0"},
    {83, XK_KP_1, Qt::Key_1, true, "Keypad 1"},
    {84, XK_KP_2, Qt::Key_2, true, "Keypad 2"},
    {85, XK_KP_3, Qt::Key_3, true, "Keypad 3"},
    {86, XK_KP_4, Qt::Key_4, true, "Keypad 4"},
    {87, XK_KP_5, Qt::Key_5, true, "Keypad 5"},
    {88, XK_KP_6, Qt::Key_6, true, "Keypad 6"},
    {89, XK_KP_7, Qt::Key_7, true, "Keypad 7"},
    {90, XK_F20, Qt::Key_F20, false, "F20"},
    {91, XK_KP_8, Qt::Key_8, true, "Keypad 8"},
    {92, XK_KP_9, Qt::Key_9, true, "Keypad 9"},
    {96, XK_F5, Qt::Key_F5, false, "F5"},
    {97, XK_F6, Qt::Key_F6, false, "F6"},
    {98, XK_F7, Qt::Key_F7, false, "F7"},
    {99, XK_F3, Qt::Key_F3, false, "F3"},
    {100, XK_F8, Qt::Key_F8, false, "F8"},
    {101, XK_F9, Qt::Key_F9, false, "F9"},
    {103, XK_F11, Qt::Key_F11, false, "F11"},
    {105, XK_F13, Qt::Key_F13, false, "F13"},
    {106, XK_F16, Qt::Key_F16, false, "F16"},
    {107, XK_F14, Qt::Key_F14, false, "F14"},
    {109, XK_F10, Qt::Key_F10, false, "F10"},
    {111, XK_F12, Qt::Key_F12, false, "F12"},
    {113, XK_F15, Qt::Key_F15, false, "F15"},
    // The key in this place on the original layout is Help; PC keyboards have Insert.
    {114, XK_Insert, Qt::Key_Insert, false, "Insert"},
    {115, XK_Home, Qt::Key_Home, false, "Home"},
    {116, XK_Page_Up, Qt::Key_PageUp, false, "PgUp"},
    {117, XK_Delete, Qt::Key_Delete, false, "Delete"},
    {118, XK_F4, Qt::Key_F4, false, "F4"},
    {119, XK_End, Qt::Key_End, false, "End"},
    {120, XK_F2, Qt::Key_F2, false, "F2"},
    {121, XK_Page_Down, Qt::Key_PageDown, false, "PgDown"},
    {122, XK_F1, Qt::Key_F1, false, "F1"},
    {123, XK_Left, Qt::Key_Left, false, "Left"},
    {124, XK_Right, Qt::Key_Right, false, "Right"},
    {125, XK_Down, Qt::Key_Down, false, "Down"},
    {126, XK_Up, Qt::Key_Up, false, "Up"},
};

// Finds the row by linear scan; the position in the table says nothing about the code, since the
// codes have gaps. The pointer refers to the constant table and stays valid. Codes without a row,
// such as 10 or the empty shortcut's -1, give null.
const Key* keyForCode(int keyCode) {
    for (const Key& key : kKeys) {
        if (key.keyCode == keyCode) {
            return &key;
        }
    }
    return nullptr;
}

// In the order people write them on this desktop.
struct Modifier {
    std::uint32_t flag;
    std::uint16_t x11;
    Qt::KeyboardModifier qt;
    const char* name;
};
// The row order decides the order in modifiersText(); the mask conversions do not depend on it.
constexpr std::array<Modifier, 4> kModifiers{{
    {Shortcut::Control, Shortcut::X11Control, Qt::ControlModifier, "Ctrl"},
    {Shortcut::Option, Shortcut::X11Mod1, Qt::AltModifier, "Alt"},
    {Shortcut::Shift, Shortcut::X11Shift, Qt::ShiftModifier, "Shift"},
    {Shortcut::Command, Shortcut::X11Mod4, Qt::MetaModifier, "Super"},
}};

}  // namespace

bool Shortcut::isKnownKey() const {
    return keyForCode(keyCode_) != nullptr;
}

bool Shortcut::isFunctionKey() const {
    const Key* key = keyForCode(keyCode_);
    // Qt numbers F1 to F35 consecutively, so a range test is enough although the stored codes are
    // scattered: 122 is F1 and 64 is F17, and both pass.
    return key != nullptr && key->qtKey >= Qt::Key_F1 && key->qtKey <= Qt::Key_F35;
}

QString Shortcut::keyName() const {
    const Key* key = keyForCode(keyCode_);
    return key != nullptr ? QString::fromUtf8(key->name) : QString();
}

// Joins the names of the set flags in table order. For 0x180000, Option and Command are set,
// giving "Alt+Super+"; without flags the text is empty.
QString Shortcut::modifiersText() const {
    QString text;
    for (const Modifier& modifier : kModifiers) {
        if ((modifierFlags_ & modifier.flag) != 0) {
            text += QString::fromLatin1(modifier.name) + u'+';
        }
    }
    return text;
}

QString Shortcut::text() const {
    // Tested first, because the fallback below would otherwise show the empty shortcut as "Key
    // -1".
    if (isEmpty()) {
        return {};
    }
    const QString name = keyName();
    // A code without a row still gets readable text: code 10 with Command gives "Super+Key 10".
    return modifiersText() + (name.isEmpty() ? QStringLiteral("Key %1").arg(keyCode_) : name);
}

// The member names must match those read in fromData. An empty shortcut is written with KeyCode
// -1, which fromData turns back into an empty one.
QByteArray Shortcut::data() const {
    return QStringLiteral("{\"KeyCode\":%1,\"ModifierFlags\":%2}")
        .arg(keyCode_)
        .arg(modifierFlags_)
        .toUtf8();
}

std::optional<Shortcut> Shortcut::fromData(const QByteArray& data, QString* error) {
    // Lets each check below report its reason and return nothing in one step; callers may pass a
    // null error pointer.
    auto fail = [&](const QString& why) -> std::optional<Shortcut> {
        if (error != nullptr) {
            *error = why;
        }
        return std::nullopt;
    };
    QString parseError;
    const std::optional<Json> json = Json::parse(data, &parseError);
    if (!json) {
        return fail(QStringLiteral("not JSON (%1)").arg(parseError));
    }
    // Read as 64-bit numbers so that values too large for the fields can still be recognised and
    // refused below.
    const std::optional<qint64> keyCode = json->member(QStringLiteral("KeyCode")).integer();
    const std::optional<qint64> flags = json->member(QStringLiteral("ModifierFlags")).integer();
    if (!keyCode || !flags) {
        return fail(QStringLiteral("no integer KeyCode and ModifierFlags"));
    }
    // Has to come before the cast to 32 bits, where 4294967296 would become 0. Unknown bits within
    // the range are accepted here and masked off by the constructor.
    if (*flags < 0 || *flags > 0xFFFFFFFF) {
        return fail(QStringLiteral("ModifierFlags %1 are not flags").arg(*flags));
    }
    // Must precede the range check, which would refuse -1 as negative. Any flags stored with it
    // are dropped.
    if (*keyCode == kNoKeyCode) {
        return Shortcut();
    }
    // The range is tested before narrowing to int: 4294967418 would typically narrow to 122 and be
    // taken for F1. The table lookup then refuses codes in range that have no row.
    if (*keyCode < 0 || *keyCode > 0xFFFF || keyForCode(static_cast<int>(*keyCode)) == nullptr) {
        return fail(QStringLiteral("key code %1 is not a key").arg(*keyCode));
    }
    return Shortcut(static_cast<int>(*keyCode), static_cast<std::uint32_t>(*flags));
}

std::uint32_t Shortcut::x11Keysym() const {
    const Key* key = keyForCode(keyCode_);
    return key != nullptr ? key->keysym : 0;
}

// Collects the X11 bit of each set flag. Control with Command, 0x140000, becomes 0x04 | 0x40 =
// 0x44. The lock masks have no row, so a grab must add them itself.
std::uint16_t Shortcut::x11Modifiers() const {
    std::uint16_t mask = 0;
    for (const Modifier& modifier : kModifiers) {
        if ((modifierFlags_ & modifier.flag) != 0) {
            mask |= modifier.x11;
        }
    }
    return mask;
}

int Shortcut::keyCodeForX11Keysym(std::uint32_t keysym) {
    // The table holds lower-case letters, so upper-case ones are shifted first: XK_A, 0x41,
    // becomes 0x61 and finds code 0.
    if (keysym >= XK_A && keysym <= XK_Z) {
        keysym += XK_a - XK_A;
    }
    for (const Key& key : kKeys) {
        if (key.keysym == keysym) {
            return key.keyCode;
        }
    }
    return kNoKeyCode;
}

int Shortcut::keyCodeForQtKey(int qtKey, bool keypad) {
    for (const Key& key : kKeys) {
        // Both columns must match: Key_Slash gives 44 from the main block and 75 from the keypad.
        // Key_Enter has a keypad row only, so without the flag it is not found.
        if (key.qtKey == qtKey && key.keypad == keypad) {
            return key.keyCode;
        }
    }
    return kNoKeyCode;
}

// Qt bits without a row are ignored, among them the keypad bit, which is why keyCodeForQtKey takes
// that as a separate argument. Control with Meta gives 0x140000.
std::uint32_t Shortcut::modifierFlagsForQtModifiers(int qtModifiers) {
    std::uint32_t flags = 0;
    for (const Modifier& modifier : kModifiers) {
        if ((qtModifiers & modifier.qt) != 0) {
            flags |= modifier.flag;
        }
    }
    return flags;
}

}  // namespace ondrel::platform
