/*
 * What every platform's folder code shares.
 */
#include "platform/dir.h"

#include <algorithm>
#include <cstdint>
#include <cstring>


// The pointer into the block lasts only until names next grows or is cleared.
const char *
folder_name(const Folder &folder, const FolderEntry &entry)
{
	return folder.names.data() + entry.name;
}

void
folder_clear(Folder &folder, const std::string &path)
{
	// Dropped, not closed: folder_close must come first.
	folder.handle = nullptr;
	folder.path = path;
	folder_names_clear(folder);
}
