/*
 * Declares the Linux implementation behind the engine's FileUtils interface. The public overrides
 * do the work callers ask for, while the protected ones supply the start-up, existence checks and
 * path building that the base class leaves open to each platform.
 */
#pragma once

#include "platform/FileUtils.h"

namespace ax {

// The file service on Linux: resource root from the working and executable folders, the writable
// folder under $XDG_DATA_HOME, and the file-system operations on POSIX calls.
class FileUtilsLinux : public FileUtils {
public:
    using FileUtils::removeFile;
    using FileUtils::renameFile;

    std::string getPlatformWritablePath() const override;
    std::string getWritablePath() const override;

    bool createDirectory(std::string_view dirPath) const override;
    bool removeDirectory(std::string_view dirPath) const override;
    // This override and the renameFile pair would hide the base class's other overloads of the
    // same names without the using-declarations above.
    bool removeFile(std::string_view filepath) const override;
    bool renameFile(std::string_view oldFullPath, std::string_view newFullPath) const override;
    bool renameFile(std::string_view folder, std::string_view oldName, std::string_view newName) const override;
    int64_t getFileSize(std::string_view filepath) const override;

protected:
    // Lets the base class reach the protected constructor, which unrelated code cannot call.
    friend class FileUtils;
    FileUtilsLinux() = default;

    bool init() override;
    bool isFileExistInternal(std::string_view fullPath) const override;
    bool isDirectoryExistInternal(std::string_view fullPath) const override;
    std::string getPathForFilename(std::string_view filename, std::string_view searchPath) const override;
    std::string getFullPathForFilenameWithinDirectory(std::string_view directory, std::string_view filename) const override;
};

}
