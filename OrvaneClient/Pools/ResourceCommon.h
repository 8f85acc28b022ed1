#pragma once
// Path helpers of the pools and the packing tools, and the record that describes one asset for
// those tools.
#include <string>
#include <vector>

namespace OrvaneClient {

class ResourceCommon {
public:
    static inline const std::string assetbundleFileSuffix = ".bytes";
    // The data path + "/StreamingAssets/", computed on first use (cleared: computed again).
    static inline std::string assetbundleFilePathCache;
    static const std::string& assetbundleFilePath();

    // Backslashes read as "/". The text after the last "/"; with removeSuffix up to its last ".".
    // No "/", or with removeSuffix no "." after it: an error and "".
    static std::string GetFileName(const std::string& filePath, bool removeSuffix);
    // The text after the last "."; "" without one.
    static std::string GetFileSuffix(const std::string& filePath);
    // The text after the last "/"; without one, the text before the first ".".
    static std::string GetResourceName(const std::string& resPathName);
    // Up to and including the last "/"; without one a warning and "".
    static std::string GetFolder(const std::string& path);
    static std::string GetStreamingAssetsPath(const std::string& p_filename);
    // PreFix + the platform's root for p_filename + Suffix; the root is "" where none is known.
    static std::string GetURLPath(const std::string& p_filename, const std::string& PreFix, const std::string& Suffix);
    static bool IsEditor();
};

namespace Resource {

// One asset as the packing tools see it.
class AssetInfo {
public:
    std::string Path;
    int Size = 10;
    int Level = 0;
    std::string Guid;
    std::string ResType;
    std::vector<std::string> AllUpDependencies;
    std::vector<std::string> AllDownDependencies_without_reserve;
    std::vector<std::string> AllDependencies;
    std::string md5;
    int CrossRefCount = 0;
    bool IsBuildEachPrefab = false;
    bool IsCommonAsset = false;
    bool IsFolder = false;

    std::string Suffix() const;
    bool isPrefab() const;
    bool isMaterial() const;
    bool isShader() const;
    std::string longPath() const;
    // Path's folder with its last "/", computed once; "" (not kept) when Path has none.
    std::string Directories();
    std::string SaveDirectories();
    std::string SavePath();
    std::string URLSavePath();
    std::string LoadPath();
    std::string PathWithOutSuffix() const;
    std::string Name() const;
    std::string NameWithOutSuffix() const;

    std::string _directories = "-1";  // "-1": not computed yet
};

}  // namespace Resource
}  // namespace OrvaneClient
