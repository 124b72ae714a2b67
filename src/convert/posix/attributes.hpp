// What a copy keeps of the file it replaces beside its mode and owner: its extended
// attributes, the access control list among them. Only settleAside uses this.
#pragma once

#include "convert/files.hpp"

// Sets every extended attribute of `from` on `to`, after `to` has its owner (a change of
// owner takes a capability away) and before its mode. Where `from` has no access
// control list, `to` gets the list of the permission bits of mode, which takes away one
// it inherited from its folder (unless `inherited` says it cannot have one); modeGiven
// then says that its permission bits are set. With optional, an attribute that cannot
// be kept is left out.
Result keepAttributes(int from, int to, unsigned mode, bool optional, bool inherited,
                      bool& modeGiven);
