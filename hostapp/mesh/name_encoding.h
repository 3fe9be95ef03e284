// Surface and part names between the files' encodings: OBJ and MTL files hold UTF-8, LWOB files
// hold bytes that older tools wrote as Latin-1. The mesh keeps a name's bytes as its file gave
// them; the writers convert.
#pragma once

#include <string>
#include <string_view>

namespace kempt::host {

bool isValidUtf8(std::string_view bytes);

// The name as UTF-8: a name that is valid UTF-8 already is kept, any other is read as Latin-1.
std::string utf8Name(std::string_view name);

// The name as LWOB stores it: a valid UTF-8 name whose characters all fit Latin-1 becomes
// Latin-1; any other name keeps its bytes.
std::string latin1Name(std::string_view name);

} // namespace kempt::host
