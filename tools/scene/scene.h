// The scripted scene: Pellinor and Wexmoor, each in its console driver,
// logged in at one switch; Wexmoor calls Pellinor, Pellinor answers, holds
// and retrieves, a phone played by halvernctl calls in, everyone hangs up.
// Each step is printed as it happens, checked on both consoles and
// pictured into the shots folder.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <string>

namespace scene {

struct SceneSetup {
    std::filesystem::path programs;  // the folder of the drivers and halvernctl
    std::string host;
    int port = 0;
    std::string user;
    std::string password;
    std::string adminUser;
    std::filesystem::path adminPasswordFile;  // for halvernctl
    std::string pellinorDevice;
    std::string wexmoorDevice;
    std::string phone;  // the device halvernctl calls in from
    std::filesystem::path shots;
    int waitSeconds = 30;  // how long a console may take to show a step
};

// Plays the scene, writing its steps to `out`; true when every step showed
// what it should.
bool playScene(const SceneSetup& setup, std::ostream& out);

}  // namespace scene
