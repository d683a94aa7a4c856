// Game notification codes: every change a client-state module (and the preference
// store) announces to the interface is broadcast to the frames registered for its
// code. The payload is the address of a record of 32-bit words that lives only
// during the broadcast, a plain 32-bit value in the payload pointer where the
// posting module says so, or null. Constants only; the codes are fixed, the names
// are this project's, grouped by the module that posts them.
#pragma once
#include <cstdint>

using UiNotifyCode = uint32_t;

// ---- preference store ----
constexpr UiNotifyCode UiNotifyPrefFlag = 0x1000013D;
constexpr UiNotifyCode UiNotifyPrefValue = 0x1000013E;
constexpr UiNotifyCode UiNotifyPrefWindow = 0x1000013F;

// ---- gadget client ----
constexpr UiNotifyCode UiNotifyGadgetText = 0x100000A1;
constexpr UiNotifyCode UiNotifyTextEnd = 0x100000A3;  // also the character client's, first word 1

// ---- cinematic client and scripts ----
constexpr UiNotifyCode UiNotifyCameraPoseRequest = 0x1000006E;
constexpr UiNotifyCode UiNotifyCineScriptEvent21 = 0x10000070;  // also the character client's message 69
constexpr UiNotifyCode UiNotifyCineScriptEvent22 = 0x10000071;
constexpr UiNotifyCode UiNotifyCineValues = 0x10000074;
constexpr UiNotifyCode UiNotifyCineStarted = 0x10000075;  // payload: the start word
constexpr UiNotifyCode UiNotifyCineSpeech = 0x10000076;
constexpr UiNotifyCode UiNotifyCineTexts = 0x10000077;
constexpr UiNotifyCode UiNotifyCineAborted = 0x10000079;
constexpr UiNotifyCode UiNotifyCineEmptyScript = 0x1000007A;
constexpr UiNotifyCode UiNotifyCineFadeIn = 0x1000007B;
constexpr UiNotifyCode UiNotifyCineFadeOut = 0x1000007C;

// ---- character client: identity, groups, equipment ----
constexpr UiNotifyCode UiNotifyCharDespawn = 0x10000007;  // payload: the agent
constexpr UiNotifyCode UiNotifyCharName = 0x1000001E;
constexpr UiNotifyCode UiNotifyCharWeaponSet = 0x10000031;
constexpr UiNotifyCode UiNotifyCharWeaponCleared = 0x10000032;
constexpr UiNotifyCode UiNotifyCharUnflagged = 0x10000037;
constexpr UiNotifyCode UiNotifyCharGroupMember = 0x10000048;
constexpr UiNotifyCode UiNotifyCharUpdate48 = 0x10000025;
constexpr UiNotifyCode UiNotifySkillReplaced = 0x10000054;  // payload: the new skill

// ---- quest log ----
constexpr UiNotifyCode UiNotifyQuestAdded = 0x10000147;
constexpr UiNotifyCode UiNotifyQuestTexts = 0x10000148;
constexpr UiNotifyCode UiNotifyQuestActiveCleared = 0x10000149;
constexpr UiNotifyCode UiNotifyQuestMoved = 0x1000014A;
constexpr UiNotifyCode UiNotifyQuestRemoved = 0x1000014B;
constexpr UiNotifyCode UiNotifyQuestActive = 0x1000014C;
constexpr UiNotifyCode UiNotifyQuestMarker = 0x1000014D;
constexpr UiNotifyCode UiNotifyQuestNotice = 0x1000014E;

// ---- server texts, dialogs and speech ----
constexpr UiNotifyCode UiNotifyDialogBody = 0x10000028;
constexpr UiNotifyCode UiNotifyNotice61 = 0x10000029;  // also mission notices
constexpr UiNotifyCode UiNotifyDialogOpen = 0x1000002A;
constexpr UiNotifyCode UiNotifyDialogText = 0x1000002B;
constexpr UiNotifyCode UiNotifyDialogWords = 0x1000002C;
constexpr UiNotifyCode UiNotifyWordLists213 = 0x10000052;
constexpr UiNotifyCode UiNotifyNotice214 = 0x10000053;
constexpr UiNotifyCode UiNotifyChatPlayerLine = 0x1000007E;  // also the communication client
constexpr UiNotifyCode UiNotifyChatAgentLine = 0x1000007F;
constexpr UiNotifyCode UiNotifyChatNamedLine = 0x10000080;
constexpr UiNotifyCode UiNotifyChatPlayerLine2 = 0x10000081;
constexpr UiNotifyCode UiNotifySpeech = 0x100000B2;
constexpr UiNotifyCode UiNotifySpeechValue = 0x100000B3;
constexpr UiNotifyCode UiNotifyWordList133 = 0x100000B5;
constexpr UiNotifyCode UiNotifyWordLists134 = 0x100000B6;
constexpr UiNotifyCode UiNotifyWordLists226 = 0x100000B7;
constexpr UiNotifyCode UiNotifySpeech205 = 0x100000B8;
constexpr UiNotifyCode UiNotifySpeech207 = 0x100000B9;

// ---- explored area and map completion ----
constexpr UiNotifyCode UiNotifyExploredCells = 0x1000008D;
constexpr UiNotifyCode UiNotifyMapBit5 = 0x100000BF;
constexpr UiNotifyCode UiNotifyMapCompletion = 0x100000C4;

// ---- local player progress, titles, tracks and named points ----
constexpr UiNotifyCode UiNotifySkillBarChanged = 0x1000005E;  // also the skill bars
constexpr UiNotifyCode UiNotifyPlayerSkillSet = 0x10000061;  // payload: the value
constexpr UiNotifyCode UiNotifyPlayerWord12 = 0x10000064;
constexpr UiNotifyCode UiNotifyTitle = 0x10000065;            // payload: the title
constexpr UiNotifyCode UiNotifyProgressValue = 0x10000066;    // payload: the index
constexpr UiNotifyCode UiNotifyPlayerWord235 = 0x10000067;
constexpr UiNotifyCode UiNotifyPlayerWord236 = 0x10000068;
constexpr UiNotifyCode UiNotifyPlayerWord237 = 0x10000069;
constexpr UiNotifyCode UiNotifyPlayerWord238 = 0x1000006A;
constexpr UiNotifyCode UiNotifyPlayerFlags = 0x1000006B;
constexpr UiNotifyCode UiNotifyNamedPoint = 0x1000008E;       // payload: the point id

// ---- character object and local movement ----
constexpr UiNotifyCode UiNotifyCharReset = 0x10000013;        // also the character client's message 172
constexpr UiNotifyCode UiNotifyLocalPlayer = 0x10000021;      // payload: the player number
constexpr UiNotifyCode UiNotifyControlTaken = 0x1000004F;

// ---- morale and professions ----
constexpr UiNotifyCode UiNotifyMorale = 0x10000047;
constexpr UiNotifyCode UiNotifySecondaryProfessions = 0x1000004D;
constexpr UiNotifyCode UiNotifyProfessions = 0x1000004E;

// ---- observer ranking and match scores ----
constexpr UiNotifyCode UiNotifyObserverRanking = 0x1000010B;
constexpr UiNotifyCode UiNotifyScoreHeader = 0x10000156;
constexpr UiNotifyCode UiNotifyScoreTable = 0x10000157;
constexpr UiNotifyCode UiNotifyScoreRow = 0x10000158;

// ---- other character notices ----
constexpr UiNotifyCode UiNotifyAgentNamedText = 0x1000000C;
constexpr UiNotifyCode UiNotifyAgentText = 0x10000017;
constexpr UiNotifyCode UiNotifyNotice107 = 0x10000034;
constexpr UiNotifyCode UiNotifyNotice112 = 0x10000035;
constexpr UiNotifyCode UiNotifyAgentFlagged = 0x10000036;
constexpr UiNotifyCode UiNotifyAgentKind0 = 0x10000040;
constexpr UiNotifyCode UiNotifyAgentKind1 = 0x10000041;
constexpr UiNotifyCode UiNotifyAgentKind2 = 0x10000042;
constexpr UiNotifyCode UiNotifyAgentKind3 = 0x10000043;
constexpr UiNotifyCode UiNotifyAgentKind4 = 0x10000044;
constexpr UiNotifyCode UiNotifyAgentKind5 = 0x10000045;
constexpr UiNotifyCode UiNotifyKeyValue = 0x10000046;
constexpr UiNotifyCode UiNotifyPair253 = 0x1000006C;
constexpr UiNotifyCode UiNotifyNotice254 = 0x1000006D;
constexpr UiNotifyCode UiNotifyNotice70 = 0x10000072;
constexpr UiNotifyCode UiNotifyNotice71 = 0x10000073;
constexpr UiNotifyCode UiNotifyPairs146 = 0x1000009B;
constexpr UiNotifyCode UiNotifyPair147 = 0x1000009C;
constexpr UiNotifyCode UiNotifyWorldOrigin = 0x1000009E;
constexpr UiNotifyCode UiNotifyNotice126 = 0x100000A0;  // also the gadget client's notices
constexpr UiNotifyCode UiNotifySkillBit = 0x100000A2;
constexpr UiNotifyCode UiNotifyHeroList = 0x100000B4;
constexpr UiNotifyCode UiNotifyPair248 = 0x100000BA;
constexpr UiNotifyCode UiNotifyTimedNotice = 0x100000DE;
constexpr UiNotifyCode UiNotifyNotice123 = 0x100000DF;
constexpr UiNotifyCode UiNotifyTextListAdded = 0x10000145;
constexpr UiNotifyCode UiNotifyTextListCleared = 0x10000146;
constexpr UiNotifyCode UiNotifyEntryList108 = 0x1000014F;
constexpr UiNotifyCode UiNotifyEntryListDone = 0x10000150;
constexpr UiNotifyCode UiNotifyEntryList151 = 0x10000151;
constexpr UiNotifyCode UiNotifyBit252 = 0x10000152;
constexpr UiNotifyCode UiNotifyFlagEntryAdded = 0x10000153;
constexpr UiNotifyCode UiNotifyFlagEntryMarked = 0x10000154;
constexpr UiNotifyCode UiNotifyFlagEntryText = 0x10000155;

// ---- attributes ----
constexpr UiNotifyCode UiNotifyAttributeRemoved = 0x1000002D;
constexpr UiNotifyCode UiNotifyAttributePoints = 0x1000002E;
constexpr UiNotifyCode UiNotifyAttributeSecondPoints = 0x1000002F;
constexpr UiNotifyCode UiNotifyAttribute = 0x10000030;

// ---- buffs ----
constexpr UiNotifyCode UiNotifyBuffTargetAdded = 0x10000055;
constexpr UiNotifyCode UiNotifyBuffTargetExtended = 0x10000056;
constexpr UiNotifyCode UiNotifyBuffTargetRemoved = 0x10000057;  // payload: the buff id
constexpr UiNotifyCode UiNotifyBuffSourceAdded = 0x10000062;
constexpr UiNotifyCode UiNotifyBuffSourceRemoved = 0x10000063;

// ---- pets ----
constexpr UiNotifyCode UiNotifyPetAdded = 0x10000049;
constexpr UiNotifyCode UiNotifyPetRemoved = 0x1000004A;  // payload: the pet agent
constexpr UiNotifyCode UiNotifyPetBehaviour = 0x1000004B;
constexpr UiNotifyCode UiNotifyPetSecondAgent = 0x1000004C;
constexpr UiNotifyCode UiNotifyPetRenamed = 0x100000AA;  // payload: the pet agent

// ---- heroes ----
constexpr UiNotifyCode UiNotifyHeroActivated = 0x10000038;
constexpr UiNotifyCode UiNotifyHeroData = 0x10000039;
constexpr UiNotifyCode UiNotifyHeroBehaviour = 0x1000003A;
constexpr UiNotifyCode UiNotifyHeroDeactivated = 0x1000003B;
constexpr UiNotifyCode UiNotifyHeroDisabled = 0x1000003C;
constexpr UiNotifyCode UiNotifyHeroEnabled = 0x1000003D;
constexpr UiNotifyCode UiNotifyHeroPoolWord = 0x1000003E;
constexpr UiNotifyCode UiNotifyHeroSecondAgent = 0x1000003F;
constexpr UiNotifyCode UiNotifyHeroMoveToPoint = 0x1000009D;

// ---- skill bars and the skill library ----
constexpr UiNotifyCode UiNotifySkillCopyAdded = 0x10000051;
constexpr UiNotifyCode UiNotifySkillChargeGained = 0x10000058;
constexpr UiNotifyCode UiNotifySkillCharge = 0x10000059;
constexpr UiNotifyCode UiNotifySkillSlotDisabled = 0x1000005A;
constexpr UiNotifyCode UiNotifySkillPending = 0x1000005B;
constexpr UiNotifyCode UiNotifySkillActiveSlot = 0x1000005C;
constexpr UiNotifyCode UiNotifySkillRecharge = 0x1000005D;
constexpr UiNotifyCode UiNotifySkillLibraryReplaced = 0x1000005F;
constexpr UiNotifyCode UiNotifySkillCopyRemoved = 0x10000060;

// ---- account client, unlocks and saved templates ----
constexpr UiNotifyCode UiNotifyAcctFeature = 0x10000001;
constexpr UiNotifyCode UiNotifyAcctNotice = 0x100000C3;
constexpr UiNotifyCode UiNotifyAcctPromotionRemoved = 0x10000142;
constexpr UiNotifyCode UiNotifyAcctPromotionRunning = 0x10000143;
constexpr UiNotifyCode UiNotifyAcctPromotionWarning = 0x10000144;  // also character 185 and the chat log
constexpr UiNotifyCode UiNotifyUnlockFlagCleared = 0x100000A4;
constexpr UiNotifyCode UiNotifyUnlockUpgradeRemoved = 0x100000A5;
constexpr UiNotifyCode UiNotifyUnlockSkillCleared = 0x100000A6;
constexpr UiNotifyCode UiNotifyUnlockFlagSet = 0x100000BB;
constexpr UiNotifyCode UiNotifyUnlockFlagsReplaced = 0x100000BC;
constexpr UiNotifyCode UiNotifyUnlockUpgradeSet = 0x100000BD;
constexpr UiNotifyCode UiNotifyUnlockSkillSet = 0x100000C0;
constexpr UiNotifyCode UiNotifyUnlockSkillsReplaced = 0x100000C1;
constexpr UiNotifyCode UiNotifyUnlockUpgradesLoaded = 0x100000F9;
constexpr UiNotifyCode UiNotifyTemplateAdded = 0x10000002;
constexpr UiNotifyCode UiNotifyTemplateRemoved = 0x10000003;
constexpr UiNotifyCode UiNotifyTemplatesLoaded = 0x10000004;
constexpr UiNotifyCode UiNotifyTemplateSaved = 0x10000005;

// ---- friends and ignore list ----
constexpr UiNotifyCode UiNotifyFriendAdded = 0x10000085;
constexpr UiNotifyCode UiNotifyFriendFailed = 0x10000086;
constexpr UiNotifyCode UiNotifyFriendRemoved = 0x10000087;
constexpr UiNotifyCode UiNotifyFriendChanged = 0x10000088;

// ---- guild client, alliance, invitations and roster ----
constexpr UiNotifyCode UiNotifyAllianceAdded = 0x100000C5;
constexpr UiNotifyCode UiNotifyAllianceRemoved = 0x100000C6;
constexpr UiNotifyCode UiNotifyAllianceCleared = 0x100000C7;
constexpr UiNotifyCode UiNotifyGuildOwnSet = 0x100000C8;
constexpr UiNotifyCode UiNotifyGuildOwnLeft = 0x100000C9;
constexpr UiNotifyCode UiNotifyGuildMapHolders = 0x100000CA;
constexpr UiNotifyCode UiNotifyGuildDataReady = 0x100000CB;
constexpr UiNotifyCode UiNotifyGuildOwnRank = 0x100000CC;
constexpr UiNotifyCode UiNotifyGuildFullRecord = 0x100000CD;
constexpr UiNotifyCode UiNotifyGuildRecord = 0x100000CE;
constexpr UiNotifyCode UiNotifyGuildValue287 = 0x100000CF;
constexpr UiNotifyCode UiNotifyGuildLogLine = 0x100000D0;
constexpr UiNotifyCode UiNotifyGuildFaction = 0x100000D1;
constexpr UiNotifyCode UiNotifyGuildInvitation = 0x100000D2;
constexpr UiNotifyCode UiNotifyGuildInvitationRemoved = 0x100000D3;
constexpr UiNotifyCode UiNotifyGuildStatus = 0x100000D4;
constexpr UiNotifyCode UiNotifyGuildMemberAdded = 0x100000D5;
constexpr UiNotifyCode UiNotifyGuildMemberRemoved = 0x100000D6;
constexpr UiNotifyCode UiNotifyGuildMemberUpdated = 0x100000D7;
constexpr UiNotifyCode UiNotifyGuildHall = 0x100000D8;
constexpr UiNotifyCode UiNotifyGuildAnnouncement = 0x100000D9;
constexpr UiNotifyCode UiNotifyGuildValue294 = 0x100000DA;
constexpr UiNotifyCode UiNotifyGuildValue305 = 0x100000DB;
constexpr UiNotifyCode UiNotifyGuildRequestResult = 0x100000DC;
constexpr UiNotifyCode UiNotifyGuildNotice309 = 0x100000DD;

// ---- items, inventory, merchants ----
constexpr UiNotifyCode UiNotifyBagAdded = 0x100000E0;
constexpr UiNotifyCode UiNotifyBagCompacted = 0x100000E1;
constexpr UiNotifyCode UiNotifyBagsSwapped = 0x100000E2;
constexpr UiNotifyCode UiNotifyBagRemoved = 0x100000E3;
constexpr UiNotifyCode UiNotifyBagResized = 0x100000E4;
constexpr UiNotifyCode UiNotifyWeaponSetActive = 0x100000E6;
constexpr UiNotifyCode UiNotifyItemKind3 = 0x100000E7;
constexpr UiNotifyCode UiNotifyWeaponSet = 0x100000E8;
constexpr UiNotifyCode UiNotifyGold = 0x100000E9;
constexpr UiNotifyCode UiNotifyStorageGold = 0x100000EA;
constexpr UiNotifyCode UiNotifyItemPlaced = 0x100000EB;
constexpr UiNotifyCode UiNotifyItemEquipped = 0x100000EC;
constexpr UiNotifyCode UiNotifyItemWeaponSets = 0x100000ED;
constexpr UiNotifyCode UiNotifyItemTaken = 0x100000EE;
constexpr UiNotifyCode UiNotifyItemUnequipped = 0x100000EF;
constexpr UiNotifyCode UiNotifyItemValue311 = 0x100000F0;
constexpr UiNotifyCode UiNotifyItemPair312 = 0x100000F1;
constexpr UiNotifyCode UiNotifyMerchantOffers = 0x100000F2;
constexpr UiNotifyCode UiNotifyItemValue349 = 0x100000F4;
constexpr UiNotifyCode UiNotifyItemDestroyedFor = 0x100000F5;
constexpr UiNotifyCode UiNotifyItemDestroyed = 0x100000F6;
constexpr UiNotifyCode UiNotifyLoadout = 0x100000F7;
constexpr UiNotifyCode UiNotifyItemKept = 0x100000F8;
constexpr UiNotifyCode UiNotifyItemWords357 = 0x100000FA;
constexpr UiNotifyCode UiNotifyItemNotice358 = 0x100000FB;
constexpr UiNotifyCode UiNotifyItemNotice359 = 0x100000FC;
constexpr UiNotifyCode UiNotifyItemNotice360 = 0x100000FD;
constexpr UiNotifyCode UiNotifyItemValue361 = 0x100000FE;
constexpr UiNotifyCode UiNotifyItemValues342 = 0x10000100;
constexpr UiNotifyCode UiNotifyItemFileArrived = 0x10000104;
constexpr UiNotifyCode UiNotifyItemWords364 = 0x10000105;
constexpr UiNotifyCode UiNotifyItemPair363 = 0x10000106;
constexpr UiNotifyCode UiNotifyItemNotice365 = 0x10000107;
constexpr UiNotifyCode UiNotifyItemNotice366 = 0x10000108;
constexpr UiNotifyCode UiNotifyItemValue367 = 0x10000109;

// ---- trade session ----
constexpr UiNotifyCode UiNotifyTradeOwnItemAdded = 0x10000101;
constexpr UiNotifyCode UiNotifyTradeOwnItemRemoved = 0x10000102;
constexpr UiNotifyCode UiNotifyTradeOver = 0x1000015B;
constexpr UiNotifyCode UiNotifyTradePartnerGold = 0x1000015C;
constexpr UiNotifyCode UiNotifyTradeClosed = 0x1000015D;
constexpr UiNotifyCode UiNotifyTradeOpened = 0x1000015E;
constexpr UiNotifyCode UiNotifyTrade6 = 0x1000015F;
constexpr UiNotifyCode UiNotifyTradePartnerCleared = 0x10000160;
constexpr UiNotifyCode UiNotifyTradeNotice = 0x10000161;
constexpr UiNotifyCode UiNotifyTradeValue = 0x10000162;
constexpr UiNotifyCode UiNotifyTradeRefused = 0x10000163;
constexpr UiNotifyCode UiNotifyTradeAccepted = 0x10000164;

// ---- chat edit state ----
constexpr UiNotifyCode UiNotifyWhisperCandidates = 0x1000007D;

// ---- mission context, game flow, tournaments, notices ----
constexpr UiNotifyCode UiNotifyChapterMasks = 0x10000006;
constexpr UiNotifyCode UiNotifyInstanceEntered = 0x10000089;
constexpr UiNotifyCode UiNotifyDistrict = 0x100000C2;  // payload: the district number
constexpr UiNotifyCode UiNotifyClockRemoved = 0x10000090;
constexpr UiNotifyCode UiNotifyClock = 0x10000091;
constexpr UiNotifyCode UiNotifyMission393 = 0x10000092;
constexpr UiNotifyCode UiNotifyMapLoad = 0x10000095;
constexpr UiNotifyCode UiNotifyProgressBarAdded = 0x100000AB;
constexpr UiNotifyCode UiNotifyProgressBarRemoving = 0x100000AC;
constexpr UiNotifyCode UiNotifyProgressBar = 0x100000AD;
constexpr UiNotifyCode UiNotifyConnectionClosed = 0x1000010D;
constexpr UiNotifyCode UiNotifyGameConnect = 0x1000010E;
constexpr UiNotifyCode UiNotifyGameConnectFailed = 0x1000010F;
constexpr UiNotifyCode UiNotifyFeatGroup = 0x10000084;
constexpr UiNotifyCode UiNotifyMatchList = 0x1000010C;
constexpr UiNotifyCode UiNotifyTournaments = 0x10000113;  // also the party client
constexpr UiNotifyCode UiNotifyTournamentReminder = 0x1000013A;
constexpr UiNotifyCode UiNotifyTournamentChanged = 0x10000159;
constexpr UiNotifyCode UiNotifyStageResults = 0x1000015A;
constexpr UiNotifyCode UiNotifyMission391 = 0x10000093;
constexpr UiNotifyCode UiNotifyMission394 = 0x10000094;
constexpr UiNotifyCode UiNotifyMission395 = 0x10000096;
constexpr UiNotifyCode UiNotifyMission403 = 0x10000097;
constexpr UiNotifyCode UiNotifyMission431 = 0x10000098;
constexpr UiNotifyCode UiNotifyMissionText = 0x1000009F;
constexpr UiNotifyCode UiNotifyScoreEntrySet = 0x100000AE;
constexpr UiNotifyCode UiNotifyScoreEntryRemoved = 0x100000AF;
constexpr UiNotifyCode UiNotifyManifestSkills = 0x10000110;

// ---- party client and party search ----
constexpr UiNotifyCode UiNotifyPartyText = 0x100000A7;
constexpr UiNotifyCode UiNotifyPartyOwn = 0x10000111;
constexpr UiNotifyCode UiNotifyPartyMark = 0x10000112;
constexpr UiNotifyCode UiNotifyPartyStartResult = 0x10000114;
constexpr UiNotifyCode UiNotifyPartyStarted = 0x10000115;
constexpr UiNotifyCode UiNotifyPartyResult = 0x10000116;
constexpr UiNotifyCode UiNotifyPartyFlag4 = 0x10000117;
constexpr UiNotifyCode UiNotifyHenchmanAdded = 0x10000118;
constexpr UiNotifyCode UiNotifyHenchmanRemoved = 0x10000119;
constexpr UiNotifyCode UiNotifyHenchmenRemoved = 0x1000011A;
constexpr UiNotifyCode UiNotifyPartyHeroAdded = 0x1000011B;
constexpr UiNotifyCode UiNotifyPartyHeroRemoved = 0x1000011C;
constexpr UiNotifyCode UiNotifyPartyJoinRequest = 0x1000011D;
constexpr UiNotifyCode UiNotifyPartyInvitation = 0x1000011E;
constexpr UiNotifyCode UiNotifyPartyLeader = 0x1000011F;
constexpr UiNotifyCode UiNotifyMemberAdded = 0x10000120;
constexpr UiNotifyCode UiNotifyMemberFlag0Set = 0x10000121;
constexpr UiNotifyCode UiNotifyMemberFlag2Cleared = 0x10000122;
constexpr UiNotifyCode UiNotifyMemberFlag0Cleared = 0x10000123;
constexpr UiNotifyCode UiNotifyMemberFlag2Set = 0x10000124;
constexpr UiNotifyCode UiNotifyMemberRemoved = 0x10000125;
constexpr UiNotifyCode UiNotifyMemberFlag1 = 0x10000126;
constexpr UiNotifyCode UiNotifyPartyBusy = 0x10000127;
constexpr UiNotifyCode UiNotifyPartyFlag8 = 0x10000128;
constexpr UiNotifyCode UiNotifyPartyEnterResult = 0x10000129;
constexpr UiNotifyCode UiNotifyPartyNotice = 0x1000012A;
constexpr UiNotifyCode UiNotifyPartySummary = 0x1000012B;
constexpr UiNotifyCode UiNotifyPartyFlag5 = 0x1000012C;
constexpr UiNotifyCode UiNotifyPartyTournament = 0x1000012D;
constexpr UiNotifyCode UiNotifyPartyListLeft = 0x1000012E;
constexpr UiNotifyCode UiNotifyPartyStatus = 0x1000012F;
constexpr UiNotifyCode UiNotifySearchEntryAdded = 0x10000130;
constexpr UiNotifyCode UiNotifySearchOwnEntry = 0x10000131;
constexpr UiNotifyCode UiNotifySearchEntryRemoved = 0x10000132;
constexpr UiNotifyCode UiNotifySearchEntryChanged = 0x10000133;
constexpr UiNotifyCode UiNotifySearchLinkIn = 0x10000134;
constexpr UiNotifyCode UiNotifySearchLinkRemoved = 0x10000135;
constexpr UiNotifyCode UiNotifySearchLinkOut = 0x10000136;
constexpr UiNotifyCode UiNotifyBattleText = 0x10000137;
constexpr UiNotifyCode UiNotifyAttachedAgentAdded = 0x10000138;
constexpr UiNotifyCode UiNotifyAttachedAgentRemoved = 0x10000139;
constexpr UiNotifyCode UiNotifyBattleAnnouncement = 0x1000013B;

// Every code above, ascending.
inline constexpr UiNotifyCode UiNotifyCodes[] = {
    UiNotifyAcctFeature, UiNotifyTemplateAdded, UiNotifyTemplateRemoved, UiNotifyTemplatesLoaded,
    UiNotifyTemplateSaved, UiNotifyChapterMasks, UiNotifyCharDespawn, UiNotifyAgentNamedText, UiNotifyCharReset,
    UiNotifyAgentText, UiNotifyCharName, UiNotifyLocalPlayer, UiNotifyCharUpdate48, UiNotifyDialogBody,
    UiNotifyNotice61, UiNotifyDialogOpen, UiNotifyDialogText, UiNotifyDialogWords, UiNotifyAttributeRemoved,
    UiNotifyAttributePoints, UiNotifyAttributeSecondPoints, UiNotifyAttribute, UiNotifyCharWeaponSet,
    UiNotifyCharWeaponCleared, UiNotifyNotice107, UiNotifyNotice112, UiNotifyAgentFlagged,
    UiNotifyCharUnflagged, UiNotifyHeroActivated, UiNotifyHeroData, UiNotifyHeroBehaviour,
    UiNotifyHeroDeactivated, UiNotifyHeroDisabled, UiNotifyHeroEnabled, UiNotifyHeroPoolWord,
    UiNotifyHeroSecondAgent, UiNotifyAgentKind0, UiNotifyAgentKind1, UiNotifyAgentKind2, UiNotifyAgentKind3,
    UiNotifyAgentKind4, UiNotifyAgentKind5, UiNotifyKeyValue, UiNotifyMorale, UiNotifyCharGroupMember,
    UiNotifyPetAdded, UiNotifyPetRemoved, UiNotifyPetBehaviour, UiNotifyPetSecondAgent,
    UiNotifySecondaryProfessions, UiNotifyProfessions, UiNotifyControlTaken, UiNotifySkillCopyAdded,
    UiNotifyWordLists213, UiNotifyNotice214, UiNotifySkillReplaced, UiNotifyBuffTargetAdded,
    UiNotifyBuffTargetExtended, UiNotifyBuffTargetRemoved, UiNotifySkillChargeGained, UiNotifySkillCharge,
    UiNotifySkillSlotDisabled, UiNotifySkillPending, UiNotifySkillActiveSlot, UiNotifySkillRecharge,
    UiNotifySkillBarChanged, UiNotifySkillLibraryReplaced, UiNotifySkillCopyRemoved, UiNotifyPlayerSkillSet,
    UiNotifyBuffSourceAdded, UiNotifyBuffSourceRemoved, UiNotifyPlayerWord12, UiNotifyTitle,
    UiNotifyProgressValue, UiNotifyPlayerWord235, UiNotifyPlayerWord236, UiNotifyPlayerWord237,
    UiNotifyPlayerWord238, UiNotifyPlayerFlags, UiNotifyPair253, UiNotifyNotice254, UiNotifyCameraPoseRequest,
    UiNotifyCineScriptEvent21, UiNotifyCineScriptEvent22, UiNotifyNotice70, UiNotifyNotice71,
    UiNotifyCineValues, UiNotifyCineStarted, UiNotifyCineSpeech, UiNotifyCineTexts, UiNotifyCineAborted,
    UiNotifyCineEmptyScript, UiNotifyCineFadeIn, UiNotifyCineFadeOut, UiNotifyWhisperCandidates,
    UiNotifyChatPlayerLine, UiNotifyChatAgentLine, UiNotifyChatNamedLine, UiNotifyChatPlayerLine2,
    UiNotifyFeatGroup, UiNotifyFriendAdded, UiNotifyFriendFailed, UiNotifyFriendRemoved, UiNotifyFriendChanged,
    UiNotifyInstanceEntered, UiNotifyExploredCells, UiNotifyNamedPoint, UiNotifyClockRemoved, UiNotifyClock,
    UiNotifyMission393, UiNotifyMission391, UiNotifyMission394, UiNotifyMapLoad, UiNotifyMission395,
    UiNotifyMission403, UiNotifyMission431, UiNotifyPairs146, UiNotifyPair147, UiNotifyHeroMoveToPoint,
    UiNotifyWorldOrigin, UiNotifyMissionText, UiNotifyNotice126, UiNotifyGadgetText, UiNotifySkillBit,
    UiNotifyTextEnd, UiNotifyUnlockFlagCleared, UiNotifyUnlockUpgradeRemoved, UiNotifyUnlockSkillCleared,
    UiNotifyPartyText, UiNotifyPetRenamed, UiNotifyProgressBarAdded, UiNotifyProgressBarRemoving,
    UiNotifyProgressBar, UiNotifyScoreEntrySet, UiNotifyScoreEntryRemoved, UiNotifySpeech, UiNotifySpeechValue,
    UiNotifyHeroList, UiNotifyWordList133, UiNotifyWordLists134, UiNotifyWordLists226, UiNotifySpeech205,
    UiNotifySpeech207, UiNotifyPair248, UiNotifyUnlockFlagSet, UiNotifyUnlockFlagsReplaced,
    UiNotifyUnlockUpgradeSet, UiNotifyMapBit5, UiNotifyUnlockSkillSet, UiNotifyUnlockSkillsReplaced,
    UiNotifyDistrict, UiNotifyAcctNotice, UiNotifyMapCompletion, UiNotifyAllianceAdded, UiNotifyAllianceRemoved,
    UiNotifyAllianceCleared, UiNotifyGuildOwnSet, UiNotifyGuildOwnLeft, UiNotifyGuildMapHolders,
    UiNotifyGuildDataReady, UiNotifyGuildOwnRank, UiNotifyGuildFullRecord, UiNotifyGuildRecord,
    UiNotifyGuildValue287, UiNotifyGuildLogLine, UiNotifyGuildFaction, UiNotifyGuildInvitation,
    UiNotifyGuildInvitationRemoved, UiNotifyGuildStatus, UiNotifyGuildMemberAdded, UiNotifyGuildMemberRemoved,
    UiNotifyGuildMemberUpdated, UiNotifyGuildHall, UiNotifyGuildAnnouncement, UiNotifyGuildValue294,
    UiNotifyGuildValue305, UiNotifyGuildRequestResult, UiNotifyGuildNotice309, UiNotifyTimedNotice,
    UiNotifyNotice123, UiNotifyBagAdded, UiNotifyBagCompacted, UiNotifyBagsSwapped, UiNotifyBagRemoved,
    UiNotifyBagResized, UiNotifyWeaponSetActive, UiNotifyItemKind3, UiNotifyWeaponSet, UiNotifyGold,
    UiNotifyStorageGold, UiNotifyItemPlaced, UiNotifyItemEquipped, UiNotifyItemWeaponSets, UiNotifyItemTaken,
    UiNotifyItemUnequipped, UiNotifyItemValue311, UiNotifyItemPair312, UiNotifyMerchantOffers,
    UiNotifyItemValue349, UiNotifyItemDestroyedFor, UiNotifyItemDestroyed, UiNotifyLoadout, UiNotifyItemKept,
    UiNotifyUnlockUpgradesLoaded, UiNotifyItemWords357, UiNotifyItemNotice358, UiNotifyItemNotice359,
    UiNotifyItemNotice360, UiNotifyItemValue361, UiNotifyItemValues342, UiNotifyTradeOwnItemAdded,
    UiNotifyTradeOwnItemRemoved, UiNotifyItemFileArrived, UiNotifyItemWords364, UiNotifyItemPair363,
    UiNotifyItemNotice365, UiNotifyItemNotice366, UiNotifyItemValue367, UiNotifyObserverRanking,
    UiNotifyMatchList, UiNotifyConnectionClosed, UiNotifyGameConnect, UiNotifyGameConnectFailed,
    UiNotifyManifestSkills, UiNotifyPartyOwn, UiNotifyPartyMark, UiNotifyTournaments, UiNotifyPartyStartResult,
    UiNotifyPartyStarted, UiNotifyPartyResult, UiNotifyPartyFlag4, UiNotifyHenchmanAdded,
    UiNotifyHenchmanRemoved, UiNotifyHenchmenRemoved, UiNotifyPartyHeroAdded, UiNotifyPartyHeroRemoved,
    UiNotifyPartyJoinRequest, UiNotifyPartyInvitation, UiNotifyPartyLeader, UiNotifyMemberAdded,
    UiNotifyMemberFlag0Set, UiNotifyMemberFlag2Cleared, UiNotifyMemberFlag0Cleared, UiNotifyMemberFlag2Set,
    UiNotifyMemberRemoved, UiNotifyMemberFlag1, UiNotifyPartyBusy, UiNotifyPartyFlag8, UiNotifyPartyEnterResult,
    UiNotifyPartyNotice, UiNotifyPartySummary, UiNotifyPartyFlag5, UiNotifyPartyTournament,
    UiNotifyPartyListLeft, UiNotifyPartyStatus, UiNotifySearchEntryAdded, UiNotifySearchOwnEntry,
    UiNotifySearchEntryRemoved, UiNotifySearchEntryChanged, UiNotifySearchLinkIn, UiNotifySearchLinkRemoved,
    UiNotifySearchLinkOut, UiNotifyBattleText, UiNotifyAttachedAgentAdded, UiNotifyAttachedAgentRemoved,
    UiNotifyTournamentReminder, UiNotifyBattleAnnouncement, UiNotifyPrefFlag, UiNotifyPrefValue,
    UiNotifyPrefWindow, UiNotifyAcctPromotionRemoved, UiNotifyAcctPromotionRunning,
    UiNotifyAcctPromotionWarning, UiNotifyTextListAdded, UiNotifyTextListCleared, UiNotifyQuestAdded,
    UiNotifyQuestTexts, UiNotifyQuestActiveCleared, UiNotifyQuestMoved, UiNotifyQuestRemoved,
    UiNotifyQuestActive, UiNotifyQuestMarker, UiNotifyQuestNotice, UiNotifyEntryList108, UiNotifyEntryListDone,
    UiNotifyEntryList151, UiNotifyBit252, UiNotifyFlagEntryAdded, UiNotifyFlagEntryMarked,
    UiNotifyFlagEntryText, UiNotifyScoreHeader, UiNotifyScoreTable, UiNotifyScoreRow, UiNotifyTournamentChanged,
    UiNotifyStageResults, UiNotifyTradeOver, UiNotifyTradePartnerGold, UiNotifyTradeClosed, UiNotifyTradeOpened,
    UiNotifyTrade6, UiNotifyTradePartnerCleared, UiNotifyTradeNotice, UiNotifyTradeValue, UiNotifyTradeRefused,
    UiNotifyTradeAccepted,
};
