#pragma once
// What Kelo sets in its own environment at start, for itself and for the web views' processes that inherit
// it, and the environment the programs it starts get instead (the user's, without those additions).
//
// Browser mode holds a descriptor for every connection of every page besides the files and watches the host
// has open; the soft limit most sessions give (1,024) is reached by a few idle connections too many, so the
// process takes the hard limit for itself.
//
// Fontconfig picks its default fonts for the language of the locale. Kelo's interface is Simplified Chinese:
// on a locale of another language the pages' sans-serif font has no Chinese glyphs, and the web process
// looked a fallback font up for the Chinese text as it came, about a fifth of its work until a window's first
// rows. Unless the user chose fontconfig's language or the locale is Chinese already, Kelo's processes ask
// for the interface's language.
#include <functional>
#include <optional>
#include <string>
#include <vector>

typedef struct _GAppLaunchContext GAppLaunchContext;

namespace kelo::platform {

inline constexpr const char* kFontLanguageVariable = "FC_LANG";
inline constexpr const char* kInterfaceFontLanguage = "zh-cn";

using EnvLookup = std::function<const char*(const char* name)>;

// The value FC_LANG is to take, or nothing where it stays as it is: the user set it, or the locale that
// fontconfig reads (LC_ALL, else LC_CTYPE, else LANG, the first one not empty) is Chinese already.
std::optional<std::string> font_language_to_set(const EnvLookup& env);

// Sets this process's own variables, and raises its soft limit on open descriptors to the hard one. Call
// first thing, before any thread runs.
void set_own_environment();

// Gives the calling process the soft limit on open descriptors that Kelo started with: a program Kelo starts
// must not inherit the raised one (a program that still uses select() breaks on descriptors past 1,024).
// Only async-signal-safe calls: for a child between fork and exec.
void restore_descriptor_limit();

// env ("NAME=value" entries, null-terminated) without the variables named in names.
std::vector<std::string> environment_without(char** env, const std::vector<std::string>& names);

// The environment of a program Kelo starts: this process's, without the variables set_own_environment added.
std::vector<std::string> program_environment();

// A launch context for GIO's launches that gives the program that environment. The caller owns it.
GAppLaunchContext* new_program_launch_context();

}  // namespace kelo::platform
