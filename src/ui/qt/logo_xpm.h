// The product logo: a blue shield with a gold rim and a keyhole, 32 by 32
// pixels in five colours, drawn for Warden. Kept as an XPM array so the
// library carries it without image files or a resource system.
#pragma once

namespace warden::ui::qt {

// clang-format off
inline const char* const logo_xpm[] = {
    "32 32 5 1",
    ". c None",
    "k c #14213d",
    "g c #e3b23c",
    "b c #2a5caa",
    "l c #5b8fd9",
    "................................",
    "................................",
    "....kkkkkkkkkkkkkkkkkkkkkkkk....",
    "...kkkkkkkkkkkkkkkkkkkkkkkkkk...",
    "..kkggggggggggggggggggggggggkk..",
    "..kkggggggggggggggggggggggggkk..",
    "..kkgbbbbbbbbbbblllllllllllgkk..",
    "..kkgbbbbbbbbbbblllllllllllgkk..",
    "..kkgbbbbbbbbbbblllllllllllgkk..",
    "..kkgbbbbbbbbbbblllllllllllgkk..",
    "..kkgbbbbbbbbbkkkklllllllllgkk..",
    "..kkgbbbbbbbbkkkkkkllllllllgkk..",
    "..kkgbbbbbbbbkkkkkkllllllllgkk..",
    "..kkgbbbbbbbbkkkkkkllllllllgkk..",
    "..kkgbbbbbbbbbkkkklllllllllgkk..",
    "..kkgbbbbbbbbbbkkllllllllllgkk..",
    "..kkgbbbbbbbbbkkkklllllllllgkk..",
    "..kkgbbbbbbbbbkkkklllllllllgkk..",
    "...kggbbbbbbbbkkkkllllllllggk...",
    "...kkgbbbbbbbbkkkkllllllllgkk...",
    "....kggbbbbbbbkkkklllllllggk....",
    "....kkgbbbbbbbkkkklllllllgkk....",
    ".....kkgbbbbbbbbllllllllgkk.....",
    "......kkgbbbbbbblllllllgkk......",
    ".......kkgbbbbbbllllllgkk.......",
    "........kkgbbbbblllllgkk........",
    "..........kgbbbbllllgk..........",
    "...........kggbbllggk...........",
    "............kkgblgkk............",
    "..............kggk..............",
    "...............kk...............",
    "................................"
};
// clang-format on

}  // namespace warden::ui::qt
