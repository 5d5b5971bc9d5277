#pragma once
// The hub's terminal messages in the reader's language (LANGUAGE, LC_ALL, LC_MESSAGES, LANG):
// gettext's catalogs of the domain geometry-demos, po/LL.po compiled. On Windows, which has no
// gettext, the same catalogs are compiled into the hub, chosen by the same variables or else by
// Windows' own language, and a console is switched to UTF-8 to show them.

// Marks a literal for xgettext where it is not translated at once (it is passed to tr later).
#define N_(text) text

namespace hub {

// Looks for the catalogs in PREFIX/share/locale beside the program's PREFIX/bin: the package's
// /usr/share/locale, or the build tree's, where the build compiles them. Call once, first.
void init_messages();

// The translation of `msgid`, or `msgid` itself.
#if defined(__GNUC__)
// The compiler checks a printf format given through tr as the literal itself.
__attribute__((format_arg(1)))
#endif
const char* tr(const char* msgid);

}  // namespace hub
