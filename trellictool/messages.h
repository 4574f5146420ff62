#pragma once
// Every text the tool prints itself, exactly as technicians know it.
#include <stddef.h>

namespace trellictool {

inline constexpr const char* TITLE = "Trellic Tool v1.1";
inline constexpr const char* DRIVER_LOAD_FAILED =
    "Init Fail, Can't Load inpout Plese check DLL\n\r";
inline constexpr const char* DRIVER_NOT_OPEN = "Init Fail, Please try to run InstallDriver.exe\n\r";
inline constexpr const char* DRIVER_CHECK_FAILED = "Load inpout DLL fail Please check DLL\n";
inline constexpr const char* DRIVER_READY = "Init Sucessful\n\r";
inline constexpr const char* CONFIG_FAILED =
    "Can't Open TrellicConfig or miss some config, Please check file!\n";
inline constexpr const char* IMAGE_FAILED = "Load binfile data fail !!!";
inline constexpr const char* SSID_FAILED = "SSID error.";
// The line after it: the board's identifier, the setting as written and its
// low 16 bits, then one of the hints (or nothing).
inline constexpr const char* SSID_COMPARED =
    "\nSSID: the machine reports 0x%04X; TrellicConfig.ini has SSID=%s, which expects 0x%04X.%s\n";
inline constexpr const char* SSID_SETTING_UNREAD =
    "\nSSID: the machine reports 0x%04X; TrellicConfig.ini has SSID=%s, which is no hexadecimal "
    "number of 32 bits.%s\n";
inline constexpr const char* SSID_HINT_NO_ANSWER =
    " 0xFFFF is what ports 0x300/0x301 read when nothing answers there: no EC, or an EC that is "
    "dead or powered off. Check the machine, not the setting.";
inline constexpr const char* SSID_HINT_ZERO =
    " 0x0000: something answers on ports 0x300/0x301 but holds no identifier there: an EC whose "
    "firmware has not set it (still starting, or another board's firmware), or another device "
    "on those ports.";
inline constexpr size_t SSID_SETTING_SHOWN = 40;  // characters of the setting shown
// A dry run's line after the plan: how the run would end.
inline constexpr const char* PLAN_THEN_KEY = "Then: wait for a key (ShutDown=0)\n";
inline constexpr const char* PLAN_THEN_POWER_OFF =
    "Then: power off the machine (ShutDown is not 0)\n";

inline constexpr const char* CONFIG_FILE = "TrellicConfig.ini";
inline constexpr const char* CONFIG_DELIMITER = "=";
inline constexpr const char* CONFIG_COMMENT = "#";
inline constexpr const char* KEY_FILE = "FILE";
inline constexpr const char* KEY_SSID = "SSID";
// A value of 0 ends with a pause; others power off unless the run timed out.
inline constexpr const char* KEY_SHUTDOWN = "ShutDown";

}  // namespace trellictool
