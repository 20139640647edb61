// The look for other processes holding the board's files, and the lines that tell of them.
#include "board_in_use.h"

#include "common_lines.h"
#include "dos_path.h"
#include "system_calls.h"

namespace mvx::program {

// Asks the system in one survey who holds the files, and turns the first holder reported into the
// refusal line. The overload for DOS names resolves them to host paths and ends here. A failed
// survey leaves refusal empty and sets partial, so an empty refusal alone does not prove the files
// free.
InUseLook lookForHolders(const std::vector<BoardFile>& files) {
    InUseLook look;
    if (files.empty())
        return look;
    std::vector<std::string> paths;
    paths.reserve(files.size());
    for (const BoardFile& file : files)
        paths.push_back(file.path);
    sys::HolderSurvey survey;
    if (sys::holders(paths, survey) != 0) {
        look.partial = true;
        return look;
    }
    look.partial = survey.partial;
    if (!survey.holders.empty()) {
        const sys::FileHolder& first = survey.holders.front();
        // first.file is an index into paths, which was filled one for one from files.
        look.heldFile = files[first.file].shown;
        look.heldBy = lines::heldBy(first.process, first.name, first.locks);
        look.refusal = lines::fileInUse(look.heldFile, look.heldBy);
    }
    return look;
}

InUseLook lookForHolders(const std::vector<std::string>& dosNames) {
    std::vector<BoardFile> files;
    for (const std::string& name : dosNames)
        if (const HostPath found = resolveDosPath(name, Lookup::Existing); found.code == 0)
            files.push_back({name, found.path});
    return lookForHolders(files);
}

} // namespace mvx::program
