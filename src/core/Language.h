#pragma once

// The user-interface language. Every text shown to the operator is written in English
// and looked up in the active translation catalog when it is shown. A language is named
// after its catalog: "Deutsch" is the GNU gettext catalog Deutsch.mo in the language
// folder (GetLangDir). English is built in and needs none (an empty name).
//
// Loading a catalog never touches the C library's locale: numbers keep their '.' in
// every language, so files and G-code written under any language read back alike.

#include <string>
#include <vector>

// The translation of an English text in the active catalog; the text itself when
// English is active or the catalog lacks it. UTF-8 in and out. Safe on any thread: the
// catalog is never replaced during a lookup. (Code on the GUI thread may use the
// toolkit's _() as well; other threads use this.)
std::string Translate(const std::string& english);

// A unit text as shown beside a number ("mm", "^0", "steps/^0", "^0/s^2"): its
// translation, in which a "^0" the catalog left standing becomes the degree sign. Safe
// on any thread, as Translate.
std::string TranslateUnit(const std::string& unit);

// Registers the language folder with the toolkit's catalog loader; only the first call
// of the process does anything.
void AddLanguageSearchPath();

// The languages whose catalogs lie directly in the language folder, sorted by name;
// empty when there is no such folder.
std::vector<std::string> FindLanguageCatalogs();

// Makes the language active: an empty name switches to English. A name that is no
// plain file name, or whose catalog is missing or unreadable, leaves English active and
// returns false. GUI thread.
bool LoadLanguageCatalog(const std::string& name);
