// The four window-server calls, over the desktop. The dock declares them
// itself, with the record they fill; the record's layout is fixed byte for
// byte, so it is written here by offset.
#include "Desktop.h"
#include "Rect.h"
#include "interface/PixelScale.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

struct window_info;

namespace {

// Screen pixels to the kit's, floored as kit::FromScreenPixels does; in
// integers, since another client's geometry may be any int32.
int64 KitPixels(int64 screen, int32 scale)
{
	int64 q = screen / scale;
	if (screen % scale != 0 && screen < 0)
		q--;
	return q;
}

enum : size_t {
	kTeamOffset = 0,
	kIdOffset = 4,
	kThreadOffset = 8,
	kClientTokenOffset = 12,
	kClientPortOffset = 16,
	kWorkspacesOffset = 20,
	kLayerOffset = 24,         // left 0: no desktop tells a layer
	kTypeOffset = 28,
	kFlagsOffset = 32,         // left 0: nor window flags
	kLeftOffset = 36,
	kTopOffset = 40,
	kRightOffset = 44,
	kBottomOffset = 48,
	kShowHideLevelOffset = 52,
	kIsMiniOffset = 56,
	kNameOffset = 57,
	kDeclaredSize = 60,
};

// The record's type codes: 0 and 1026 as the dock knows them, the rest ours.
uint32 TypeCode(desktop::WindowKind kind)
{
	switch (kind) {
		case desktop::WindowKind::kNormal: return 0;
		case desktop::WindowKind::kFullScreen: return 1026;
		case desktop::WindowKind::kDialog: return 3;
		case desktop::WindowKind::kUtility: return 21;
		case desktop::WindowKind::kMenu: return 25;
		case desktop::WindowKind::kSplash: return 26;
		case desktop::WindowKind::kNotification: return 27;
		case desktop::WindowKind::kDock: return 28;
	}
	return 28;   // a value outside the enum: not a window to list
}

template<typename T>
void Put(uint8* record, size_t offset, T value)
{
	memcpy(record + offset, &value, sizeof(T));
}

}  // namespace

int32* get_token_list(team_id team, int32* count)
{
	desktop::Desktop* current = desktop::Current();
	if (current == NULL)
		return NULL;
	std::vector<int32> tokens = current->WindowTokens(team);
	if (tokens.empty())
		return NULL;
	int32* list = static_cast<int32*>(malloc(tokens.size() * sizeof(int32)));
	if (list == NULL)
		return NULL;
	std::copy(tokens.begin(), tokens.end(), list);
	if (count != NULL)
		*count = (int32)tokens.size();
	return list;
}

window_info* get_window_info(int32 token)
{
	desktop::Desktop* current = desktop::Current();
	desktop::WindowRecord info;
	if (current == NULL || !current->GetWindow(token, &info))
		return NULL;
	size_t nameLength = strnlen(info.title.c_str(), info.title.size());
	size_t size = std::max<size_t>(kDeclaredSize, kNameOffset + nameLength + 1);
	uint8* record = static_cast<uint8*>(calloc(1, size));
	if (record == NULL)
		return NULL;
	Put<int32>(record, kTeamOffset, info.team);
	Put<int32>(record, kIdOffset, info.id);
	Put<int32>(record, kThreadOffset, info.team);
	Put<int32>(record, kClientTokenOffset, token);
	Put<int32>(record, kClientPortOffset, -1);
	Put<uint32>(record, kWorkspacesOffset, info.workspaces);
	Put<uint32>(record, kTypeOffset, TypeCode(info.kind));
	int32 scale = kit::DesktopScale(current);
	Put<int32>(record, kLeftOffset, int32(KitPixels(info.left, scale)));
	Put<int32>(record, kTopOffset, int32(KitPixels(info.top, scale)));
	Put<int32>(record, kRightOffset, int32(KitPixels(int64(info.right) + 1, scale) - 1));
	Put<int32>(record, kBottomOffset, int32(KitPixels(int64(info.bottom) + 1, scale) - 1));
	Put<int32>(record, kShowHideLevelOffset, info.showLevel);
	record[kIsMiniOffset] = info.minimised ? 1 : 0;
	memcpy(record + kNameOffset, info.title.data(), nameLength);
	return reinterpret_cast<window_info*>(record);
}

void do_window_action(int32 id, int32 action, BRect zoomRect, bool zoom)
{
	const int32 kBringToFront = 1;
	desktop::Desktop* current = desktop::Current();
	if (current != NULL && action == kBringToFront)
		current->BringWindowToFront(id);
}

void do_bring_to_front_team(BRect zoomRect, team_id team, bool zoom)
{
	desktop::Desktop* current = desktop::Current();
	if (current != NULL)
		current->BringTeamToFront(team);
}
