// The loop between two calls of the viewer: it performs the command a key asked for.
#pragma once

namespace nzk {

void command_loop();

}  // namespace nzk
