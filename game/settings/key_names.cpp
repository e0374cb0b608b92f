/*
 * Turns a snapshot of pressed keys or mouse buttons into a display name by scanning a fixed table
 * to its end, so the order of the entries settles which name wins when several are down.
 */
#include "game/settings/settings.h"

// Names follow the Italian keyboard the game was made on; searched in this order.
const std::array<KeyName, 76> KeyNameTable = {{
    {12, "'"},        {13, "\xC3\xAC"}, {14, "BACK"},       {15, "TAB"},      {16, "q"},      {17, "w"},
    {18, "e"},        {19, "r"},        {20, "t"},          {21, "y"},        {22, "u"},      {23, "i"},
    {24, "o"},        {25, "p"},        {26, "\xC3\xA8"},   {27, "+"},        {29, "CTRL"},   {30, "a"},
    {31, "s"},        {32, "d"},        {33, "f"},          {34, "g"},        {35, "h"},      {36, "j"},
    {37, "k"},        {38, "l"},        {39, "\xC3\xB2"},   {40, "\xC3\xA0"}, {41, "\\"},     {42, "SHIFT"},
    {43, "\xC3\xB9"}, {44, "z"},        {45, "x"},          {46, "c"},        {47, "v"},      {48, "b"},
    {49, "n"},        {50, "m"},        {51, ","},          {52, "."},        {53, "-"},      {54, "MAIUSC"},
    {55, "*"},        {56, "ALT"},      {58, "LOCK"},       {59, "F1"},       {60, "F2"},     {61, "F3"},
    {62, "F4"},       {63, "F5"},       {64, "F6"},         {65, "F7"},       {66, "F8"},     {67, "F9"},
    {68, "F10"},      {69, "BLOC NUM"}, {70, "BLOC SCORR"}, {74, "-"},        {78, "+"},      {83, "."},
    {86, "<"},        {87, "F11"},      {88, "F12"},        {157, "CTRL"},    {183, "STAMP"}, {184, "ALT GR"},
    {197, "PAUSA"},   {200, "UP"},      {201, "PAG SU"},    {203, "LEFT"},    {205, "RIGHT"}, {207, "FINE"},
    {208, "DOWN"},    {209, "PAG GIU"}, {210, "INS"},       {211, "CANC"},
}};

// The position is the button's index in the array passed to LookUpMouseButtonName, so reordering
// these renames the buttons.
const std::array<const char*, 4> MouseButtonNames = {"Tasto Sinistro", "Tasto Destro", "Tasto Rotella",
                                                     "Mouse Scrool"};

std::string LookUpKeyName(const KeyState& state) {
    std::string name;
    // No early exit: each match overwrites the one before. With 42 and 44 both down the result is
    // "z", but with 30 and 42 it is "SHIFT".
    for (const KeyName& k : KeyNameTable)
        if (state[k.code] != 0) name = k.name;
    // Also empty when the only key down has no entry, such as code 28 or 57.
    return name;
}

// Same last-match rule as LookUpKeyName: {1, 0, 1, 0} gives "Tasto Rotella".
std::string LookUpMouseButtonName(const std::array<uint8_t, 4>& buttons) {
    std::string name;
    for (size_t i = 0; i < buttons.size(); ++i)
        if (buttons[i] != 0) name = MouseButtonNames[i];
    // Empty when all four are zero.
    return name;
}
