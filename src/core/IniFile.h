#pragma once
// INI layer: filled in by the settings-store work.
