#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace engine {

class GLProgram;
struct Gles2ShaderSources;

/// GL objects of linked shader programs, one per distinct source pair. Needs the GL context that
/// the owning backend draws with; deletes its programs on destruction.
class Gles2Programs {
public:
    /// Locations of what the backend feeds a program; -1 where the program does not use it.
    struct Linked {
        uint32_t handle = 0;
        int position = -1;
        int color = -1;
        int texCoord = -1;
        int mvp = -1;
        int sampler = -1;
        int uniformColor = -1;
    };

    /// Built-in programs get fragment shaders in highp throughout when `highpFragments`.
    explicit Gles2Programs(bool highpFragments) : highpFragments_(highpFragments) {}
    ~Gles2Programs();
    Gles2Programs(const Gles2Programs&) = delete;
    Gles2Programs& operator=(const Gles2Programs&) = delete;

    /// GL objects of a program whose compile and link were sent but not yet asked about.
    struct Pending {
        uint32_t handle = 0;
        uint32_t vertex = 0;
        uint32_t fragment = 0;
    };

    /// Sends the program's compile and link to the driver without waiting for them: its first get()
    /// finds them done, where the driver works beside the caller (a browser's GPU process).
    void prepare(GLProgram* program);
    /// The linked program, compiling it on first use; nullptr when it does not compile or link
    /// (logged once, then remembered in the program).
    const Linked* get(GLProgram* program);

private:
    const Linked* compileAndLink(GLProgram* program);
    bool sourcesOf(const GLProgram& program, Gles2ShaderSources& sources, std::string& key) const;
    static Pending start(const GLProgram& program, const Gles2ShaderSources& sources);

    bool highpFragments_;

    // Keyed by the program's sources and attribute bindings, so equal programs share one GL program.
    std::unordered_map<std::string, Linked> bySource_;
    std::unordered_set<std::string> failedSources_;     // logged once; later copies fail silently
    std::unordered_map<std::string, Pending> pending_;  // prepared, by the same key
    // By GLProgram::getId(), never reused, unlike GL names left by an earlier context.
    std::unordered_map<uint32_t, const Linked*> byProgramId_;
};

}  // namespace engine
