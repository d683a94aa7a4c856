// The saved templates of the account client: skill and equipment templates as small
// text files (a template code) under the user's data folder, listed per kind with
// small ids for folders and templates, read and cached on demand, saved, renamed and
// deleted. A name never leaves its kind's folder. Game thread only; the store lives
// in the account client's context.
#pragma once
#include <cstdint>

#include "text/template/template.h"

constexpr uint32_t AcctTemplateKindSkills = 0;
constexpr uint32_t AcctTemplateKindEquipment = 1;
constexpr uint32_t AcctTemplateNameUnits = 260;

// Results of save, rename, delete and reads.
constexpr uint32_t AcctTemplateDone = 3;
constexpr uint32_t AcctTemplateFileFailed = 2;  // unreadable, unwritable, undeletable or already there
constexpr uint32_t AcctTemplateBadName = 1;
constexpr uint32_t AcctTemplateBadCode = 0;

// UiNotifyCode values; the payload pointer carries the value itself.
constexpr uint32_t AcctNotifyTemplateAdded = 0x10000002;    // template id
constexpr uint32_t AcctNotifyTemplateRemoved = 0x10000003;  // template id
constexpr uint32_t AcctNotifyTemplatesLoaded = 0x10000004;  // kind
constexpr uint32_t AcctNotifyTemplateSaved = 0x10000005;    // template id

struct AcctTemplateStore;
AcctTemplateStore* AcctTemplateStoreCreate();
void AcctTemplateStoreDestroy(AcctTemplateStore* store);  // unloads both kinds

// The name cleaning of saved and scanned names: true when something remains.
bool AcctCleanTemplateName(const char16_t* name, char16_t* out, uint32_t capacity);

void AcctCliTemplateLoad(uint32_t kind);
uint32_t AcctCliTemplateIsLoaded(uint32_t kind);
void AcctCliTemplateUnload(uint32_t kind);
// Iterators start at 0; 1 with *iterator set, or 0 (iterator 0) at the end.
uint32_t AcctCliTemplateNext(uint32_t kind, uint32_t parent, uint32_t* iterator);
// Templates (folders) whose name holds `folder` with no backslash after it; subfolder
// names are passed with their closing backslash.
uint32_t AcctCliTemplateNextInFolder(uint32_t kind, const char16_t* folder, uint32_t* iterator);
uint32_t AcctCliTemplateNextFolder(uint32_t kind, const char16_t* folder, uint32_t* iterator);
const char16_t* AcctCliTemplateFolderName(uint32_t folder);
const char16_t* AcctCliTemplateName(uint32_t id);
const char16_t* AcctCliTemplateDisplayName(uint32_t id);
uint32_t AcctCliTemplateParent(uint32_t id);
uint32_t AcctCliTemplateKind(uint32_t id);
void AcctCliTemplateFolderPath(uint32_t kind, char16_t* out, uint32_t size);

uint32_t AcctCliTemplateGetSkills(uint32_t id, SkillTemplate* out, uint32_t* result);
uint32_t AcctCliTemplateGetEquipment(uint32_t id, EquipTemplate* out, uint32_t* result);
uint32_t AcctCliTemplateSaveSkills(uint32_t parent, const char16_t* name, const SkillTemplate& contents,
                                   uint32_t* result);
uint32_t AcctCliTemplateSaveEquipment(uint32_t parent, const char16_t* name, const EquipTemplate& contents,
                                      uint32_t* result);
uint32_t AcctCliTemplateRename(uint32_t id, const char16_t* name, uint32_t* result);
uint32_t AcctCliTemplateDelete(uint32_t id, uint32_t* result);
// The kind reader of template codes: 0 skill, 1 equipment, 2 neither.
uint32_t AcctCliTemplateCodeKind(const char16_t* text);
