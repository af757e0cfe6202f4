// The program's built-in string table: the texts that exist without any
// language file. Ids that only language files supply are not in it.
#pragma once

#include <QString>
#include <optional>

using UINT = unsigned int;

// The built-in text of id, or nullopt when the table has no such entry.
std::optional<QString> LoadBuiltInString(UINT id);
