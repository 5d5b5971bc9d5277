// UTF-8 (the layer's text, and every narrow string of the programs under their UTF-8 code page)
// to and from the UTF-16 of Windows' wide calls. Windows only.
#pragma once

#include <string>
#include <string_view>

namespace gfx {

std::wstring wide_text(std::string_view utf8);
std::string utf8_text(std::wstring_view wide);

}  // namespace gfx
