#include "peer/localserver.h"

#include "agentview/composite/cpssample.h"
#include "agentview/composite/cpssamplecape.h"
#include "agentview/footprint/avgroundart.h"
#include "agentview/char/avcharequip.h"
#include "agentview/char/avcharfeedback.h"
#include "agentview/item/avitem.h"
#include "agentview/sounds/avsounds.h"
#include "agentview/select/avringart.h"
#include "agentview/util/avflags.h"
#include "base/file/fileid.h"
#include "client/filedep/fcdep.h"
#include "image/bmp/imgbmp.h"
#include "map/data/mapdata.h"
#include "path/collwriter.h"
#include "map/env/envproject.h"
#include "map/terrain/trngenmap.h"
#include "map/write/mapwrite.h"
#include "map/write/mapwritelayers.h"
#include "frame/form/frform.h"
#include "model/effects/mdleffects.h"
#include "model/fmt/mdlfmt.h"
#include "model/effects/mdleffectswrite.h"
#include "model/write/mdlsample.h"
#include "model/write/mdlsource.h"
#include "peer/filecontent.h"
#include "peer/fontcontent.h"
#include "peer/formcontent.h"
#include "peer/gamecatalog.h"
#include "peer/soundcontent.h"
#include "peer/stringcontent.h"
#include "peer/uiartcontent.h"
#include "text/skill/constskill.h"
#include "ui/skill/gmskimage.h"

// The project map's ambient sources play the loop this server serves.
static_assert(MapProjectAmbientSoundId == PeerSoundAmbientFileId);

namespace {

// The game server as the authentication server names it: 127.0.0.1; the client puts
// its own client port in place of the port.
std::vector<uint8_t> GameServerAddress(uint32_t address) {
    std::vector<uint8_t> a(24, 0);
    a[0] = 2;
    a[4] = uint8_t(address >> 24), a[5] = uint8_t(address >> 16), a[6] = uint8_t(address >> 8), a[7] = uint8_t(address);
    return a;
}

// An item's interface picture: its colour inside a dark frame, as a BMP.
std::vector<uint8_t> LocalItemPicture(uint32_t colour) {
    constexpr uint32_t kSide = 32, kFrame = 3;
    std::vector<uint32_t> pixels(kSide * kSide);
    for (uint32_t y = 0; y < kSide; ++y)
        for (uint32_t x = 0; x < kSide; ++x) {
            const bool frame = x < kFrame || y < kFrame || x >= kSide - kFrame || y >= kSide - kFrame;
            pixels[y * kSide + x] = 0xFF000000 | (frame ? (colour >> 2) & 0x3F3F3F : colour);
        }
    ImgImage image[1] = {pixels.data()};
    const ImgSize size{kSide, kSide};
    TArray<uint8_t> bytes;
    ImgBmpWriteBmp(image, nullptr, ImgFormatXrgb8888, &size, 1, &bytes);
    return std::vector<uint8_t>(bytes.Data(), bytes.Data() + bytes.Count());
}

// The file role's content: the dependency list (a lead word, then {file id, base id,
// the base ids it needs, 0} per file), the map the game role sends the client to, as
// its source form, the interface's form file, the map's cloud texture, the sound content, the font range files, the models' effects
// file, the character's model with its texture and the world flags' model (one file under
// each flag's id) with its texture, and the map's deck and ground-cover tuft with
// theirs. Asked for terrain
// chunks, the map lies over a generated terrain and its tiles come along. The files the
// map names (tiles, the shore's texture) are listed as its dependencies unless told
// otherwise. The boxes stand on the map over a terrain as walls.
FileContent LocalFiles(uint32_t mapFileId, uint32_t terrainChunks, bool tilesListed,
                          const std::vector<uint32_t>& worldNeeds,
                          const std::vector<GameRoleConfig::Equipped>& equipment,
                          const std::vector<uint32_t>& barSkills,
                          const std::vector<GameRoleBox>& boxes) {
    FileContent files;
    const auto add = [&](uint32_t fileId, const FileBytes& bytes, std::vector<uint32_t> needs = {}) {
        files.Add(fileId, bytes, std::move(needs));
    };
    char16_t name[3];
    FileIdToName(mapFileId, name);
    std::vector<TestCollLine> walls;
    for (const GameRoleBox& b : boxes) {
        const int32_t x0 = int32_t(b.x0), y0 = int32_t(b.y0), x1 = int32_t(b.x1), y1 = int32_t(b.y1);
        walls.push_back({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}});
    }
    std::vector<MapFileChunk> extra;
    if (!walls.empty()) extra.push_back({MapChunkId(MapCompCollision, MapFormStripped, false), WriteCollision(walls)});
    // The stored path checksum covers what the client builds, the props' walk planes
    // included; building those needs the props' models in an archive, which this server
    // does not keep, so the map goes out without it and the client counts its path data
    // out of date (it still walks by it).
    const FileBytes terrainMap = terrainChunks ? TrnGenMapFile(terrainChunks, 3, name, extra) : FileBytes();
    // What the map names: its terrain's tiles, its shore's texture (the cloud texture) and
    // its sky's.
    std::vector<uint32_t> needs;
    if (tilesListed) {
        if (!terrainMap.empty()) needs.assign(std::begin(TrnGenTileFileIds), std::end(TrnGenTileFileIds));
        needs.push_back(EnvProjectCloudTextureId);
        needs.push_back(EnvProjectSkyTextureId);
    }
    // Its props and ground cover around the spawn point, with their textures.
    needs.insert(needs.end(), {MdlDeckFileId, MdlDeckTextureFileId, MdlTuftFileId, MdlTuftTextureFileId});
    // And what the world the server lays on it shows at once.
    needs.insert(needs.end(), worldNeeds.begin(), worldNeeds.end());
    add(mapFileId, terrainMap.empty() ? MapWriteProjectMap(3, MapFormStripped, name) : terrainMap, needs);
    if (!terrainMap.empty())
        for (uint32_t k = 0; k < TrnGenTileCount; ++k) add(TrnGenTileFileIds[k], TrnGenTileFile(k));
    add(EnvProjectCloudTextureId, EnvProjectCloudTexture());
    add(EnvProjectSkyTextureId, EnvProjectSkyTexture());
    if (const FileBytes forms = PeerFormFile(); !forms.empty()) add(FrFormFileId, forms);
    for (const auto& [fileId, bytes] : PeerSoundFiles()) add(fileId, bytes);
    const std::map<uint32_t, std::vector<uint8_t>> art = PeerUiArtFiles();
    for (const auto& [fileId, bytes] : art) add(fileId, bytes);
    // The bar's skills show the default icon's art under their own icon files.
    if (const auto icon = art.find(GmSkDefaultIconFile); icon != art.end())
        for (const uint32_t skill : barSkills)
            if (skill < ConstSkillCount && !files.Has(ConstGetSkill(skill)->icon))
                add(ConstGetSkill(skill)->icon, icon->second);
    for (const auto& [fileId, bytes] : AvGroundArtFiles()) add(fileId, bytes);
    for (const auto& [fileId, bytes] : AvRingArtFiles()) add(fileId, bytes);
    for (const auto& [fileId, bytes] : PeerStringFiles()) add(fileId, bytes);
    for (const auto& [fileId, bytes] : PeerFontRangeFiles()) add(fileId, bytes);
    add(ModelEffectsContentId, ModelEffectsWrite(ModelEffectsDefaultDesc()));
    // The character's composite model: the composite data file and its sample set.
    for (const auto& [fileId, bytes] : CpsSampleFiles()) add(fileId, bytes);
    // The guild tabard's cape art.
    for (const auto& [fileId, bytes] : CpsSampleCapeFiles()) add(fileId, bytes);
    // The character's model in the status panel: the box arm (shipped form) and its texture.
    char16_t texture[3];
    FileIdToName(MdlBoxArmTextureFileId, texture);
    add(MdlBoxArmFileId, MdlWriteSource(MdlSampleBoxArmSource(texture)));
    add(MdlBoxArmTextureFileId, MdlSampleBoxArmTexture());
    // A dropped item's glow, as our content has no glow model of its own: the arm again.
    add(AvItemGlowFile, MdlWriteSource(MdlSampleBoxArmSource(texture)));
    // The player's items: the arm with each item's own picture.
    for (const GameRoleConfig::Equipped& e : equipment) {
        MdlDescSource item = MdlSampleBoxArmSource(texture);
        item.model.type = MdlFileTypeUi;  // the type whose source keeps the picture
        item.uiImpostor = LocalItemPicture(e.iconColour);
        add(e.modelFileId, MdlWriteSource(item));
    }
    // A fight's impact flashes and bar-change effects, which our content lacks as well.
    for (const uint32_t fileId : {CharImpactGhostModel(0), CharImpactGhostModel(1), CharImpactGhostModel(2),
                                  CharBarChangeModel(1, 1.0f), CharBarChangeModel(1, -1.0f)})
        add(fileId, MdlWriteSource(MdlSampleBoxArmSource(texture)));
    // The struck body's impact sounds: the drop chime.
    const FileBytes chime = PeerSoundFiles()[PeerSoundItemDropFileId];
    for (uint32_t k = 0; k < AvImpactRowCount; ++k)
        if (const uint32_t fileId = AvImpactRows()[k].file; fileId && !files.Has(fileId)) add(fileId, chime);
    FileIdToName(MdlDeckTextureFileId, texture);
    add(MdlDeckFileId, MdlWriteSource(MdlSampleDeckSource(texture)));
    add(MdlDeckTextureFileId, MdlSampleDeckTexture());
    FileIdToName(MdlTuftTextureFileId, texture);
    add(MdlTuftFileId, MdlWriteSource(MdlSampleTuftSource(texture)));
    add(MdlTuftTextureFileId, MdlSampleTuftTexture());
    FileIdToName(MdlFlagTextureFileId, texture);
    const FileBytes flag = MdlWriteSource(MdlSampleFlagSource(texture));
    for (const uint32_t fileId : AvFlagModelIds) add(fileId, flag);
    add(MdlFlagTextureFileId, MdlSampleFlagTexture());
    return files;
}

}  // namespace

LocalServer::LocalServer(LocalServerConfig config) {
    AuthPeerRegister();
    PeerGameCatalogRegister();
    AuthPeerConfig auth;
    AuthPeerAccount account;
    account.name = config.account;
    account.password = config.password;
    AuthPeerCharacter character;
    character.name = config.character;
    for (uint8_t k = 0; k < 16; ++k) character.id[k] = uint8_t(0xC1 + k);
    account.characters.push_back(character);
    auth.accounts.push_back(account);
    auth.gameServer = GameServerAddress(config.game.address);
    auth_ = std::make_unique<AuthPeer>(auth, config.game.address);
    config.game.characterName = config.character;
    config.game.characterData = config.characterData;
    game_ = std::make_unique<GameRole>(config.game);
    // A dropped item shows its model, glow and drop sound as it appears: the map brings
    // them, as it brings its terrain, so they are there before the player arrives.
    std::vector<uint32_t> worldNeeds;
    if (config.game.dropItem && config.game.dropModelFileId == MdlBoxArmFileId)
        worldNeeds = {MdlBoxArmFileId, MdlBoxArmTextureFileId, AvItemGlowFile, PeerSoundItemDropFileId};
    // So do the pictures of the player's items.
    for (const GameRoleConfig::Equipped& e : config.game.equipment) worldNeeds.push_back(e.modelFileId);
    const FileContent all = LocalFiles(config.game.mapFileId, config.terrainChunks, config.terrainTilesListed,
                                       worldNeeds, config.game.equipment, config.game.barSkills,
                                       config.game.obstacles);
    const auto serves = [](uint32_t baseId, const void* user) {
        const auto* c = static_cast<const LocalServerConfig*>(user);
        return (c->servedOnly.empty() || c->servedOnly.count(baseId)) && !c->withheld.count(baseId);
    };
    const FileContent content = all.Only(serves, &config);
    fileIds_ = content.BaseIds();
    FilePeerConfig files;
    for (const auto& [baseId, fileId] : content.Serve(&files)) servedIds_[baseId] = fileId;
    servedIds_[FcDepListBaseId] = files.depFileId;
    files_ = std::make_unique<FilePeer>(std::move(files), config.game.address);
    PeerFrontConfig front;
    front.address = config.game.address;
    front.port = config.port;
    front.authPort = auth_->Port();
    front.gamePort = game_->Port();
    front.filePort = files_->Port();
    front_ = std::make_unique<PeerFront>(front);
}

uint32_t LocalServer::ServedId(uint32_t baseId) const {
    const auto found = servedIds_.find(baseId);
    return found == servedIds_.end() ? 0 : found->second;
}

std::vector<uint32_t> LocalServer::BaseIds(const std::vector<uint32_t>& fileIds) const {
    std::vector<uint32_t> bases;
    for (const uint32_t fileId : fileIds) {
        uint32_t base = 0;
        for (const auto& [baseId, servedId] : servedIds_)
            if (servedId == fileId) base = baseId;
        bases.push_back(base);
    }
    return bases;
}

LocalServer::~LocalServer() {
    front_.reset();
    files_.reset();
    game_.reset();
    auth_.reset();
    PeerGameCatalogRelease();
    AuthPeerRelease();
}
