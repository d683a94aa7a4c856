/*
 * Shows a map's picture in an image child, with an optional caption child beside it. A map id
 * arrives with the create parameter or a later show message, and both end in Show, which finds the
 * file, requests it, makes a material and sends that to the image. Download and graphics calls go
 * through a replaceable table of functions.
 */
#include "ui/ctl/uimappicture.h"

#include "client/download/dnapi.h"
#include "frame/ctlimg/ctlimg.h"
#include "frame/ctltext/ctltext.h"
#include "frame/font/frfont.h"
#include "frame/mouse/frmouse.h"
#include "frame/rect/frrect.h"
#include "frame/relation/frrelation.h"
#include "graphics/build/grbuild.h"
#include "graphics/material/grmaterial.h"
#include "graphics/texture/grtex2d.h"
#include "text/mission/constmission.h"
#include "text/text/text.h"
#include "ui/ctl/uictlart.h"
#include "ui/ctl/uictlinstance.h"
#include "ui/ctl/uictlpanel.h"

namespace {

constexpr uint32_t kPictureImageStyle = 0x80, kPictureCaptionStyle = 0x29080;
constexpr uint32_t kPictureCaptionText = 691, kPictureCaptionColour = 0xFFE6E6E6;
constexpr int32_t kPictureCaptionFont = 8;
constexpr uint32_t kPictureTexOp = 7, kPictureTexFlags = 0x192, kPictureSort = 992;
constexpr float kPictureSide = 256;

void PictureRequest(uint32_t file) { DnRequestFiles(1, &file, DnFlagTop); }

// Takes over the texture: it is closed once the material has been made from it. A null texture
// gives a null material, which lets Show fall back to the solid colour.
Handle PictureMaterialOf(HGrTexture texture) {
    if (!texture) return nullptr;
    const uint32_t op = kPictureTexOp, flags = kPictureTexFlags;
    const HGrMaterial material = GrMaterialCreate(1, &texture, &op, &flags, nullptr, nullptr, kPictureSort, 0);
    HandleClose(texture);
    return material;
}

Handle PictureMaterial(uint32_t file) { return PictureMaterialOf(GrTextureOpen(UiArtName(file).text, 0)); }

Handle PictureSolid(uint32_t argb) {
    const ArgbColor colour = argb;
    return PictureMaterialOf(GrBuildSolidTextureEx(&colour, 0x12));
}

const UiMapPictureOps kPictureDefaultOps = {&PictureRequest, &PictureMaterial, &PictureSolid};
// Never null, as UiMapPictureSetOps puts the defaults back for null, so Show calls through it
// without a test.
const UiMapPictureOps* g_pictureOps = &kPictureDefaultOps;

class MapPicture : public UiCtlInstance {
public:
    static bool IsOwnMessage(uint32_t id) { return id == UiMapPictureMsgShow; }
    // The map id travels in the pointer itself, so nothing is dereferenced.
    void OnOwnMessage(uint32_t, void* param, void*) { Show(uint32_t(reinterpret_cast<uintptr_t>(param))); }
    void OnCreate(void* param) override {
        const uint32_t style = FrameTestStyle(frameId, ~0u);
        FrameSetMouseFlags(frameId, 0, ~0u);
        // Created before the first Show at the end of this method, which looks the image up by its
        // child id.
        const FrameId image = FrameCreate(frameId, kPictureImageStyle, UiMapPictureChildImage, &CtlImgProc, nullptr,
                                          nullptr);
        FrameSetChildOrder(image, 1);
        if (!(style & UiMapPictureStyleNoBack)) FrameAddHandler(image, &UiCtlPanelBack, 0);
        if (!(style & UiMapPictureStyleNoCaption)) {
            const FrameId caption = FrameCreate(frameId, kPictureCaptionStyle, UiMapPictureChildCaption, &CtlTextProc,
                                                nullptr, nullptr);
            CtlTextSetText(caption, TextEncodeString(kPictureCaptionText));
            FrameSetFont(caption, kPictureCaptionFont);
            uint32_t colour = kPictureCaptionColour;
            FrameSendMsg(caption, CtlMsgTextSetColour, &colour, nullptr);
        }
        // The parameter points to a slot whose pointer value is the map id. Without a parameter,
        // or with 877, no picture is set until a show message comes.
        const uint32_t map = param ? uint32_t(reinterpret_cast<uintptr_t>(*static_cast<void* const*>(param)))
                                   : UiMapPictureNoMap;
        if (map != UiMapPictureNoMap) Show(map);
    }
    // Asks for a square on the shorter offered side: 300 x 200 gives 200 x 200.
    void OnMeasure(const void* param) override {
        const auto& m = *static_cast<const FrameMeasureMsg*>(param);
        const float side = m.width < m.height ? m.width : m.height;
        if (m.desired) m.desired[0] = m.desired[1] = side;
    }

private:
    void Show(uint32_t map) {
        const uint32_t file = UiMapPictureFile(map);
        Handle material = nullptr;
        if (file) {
            // The request goes out before the file is opened.
            g_pictureOps->request(file);
            material = g_pictureOps->material(file);
        }
        // Reached both when the map has no file and when its file gave no material, so the image
        // always gets a new record and does not keep the previous map's picture.
        if (!material) material = g_pictureOps->solid(UiMapPictureMissingColour);
        CtlImgRecord record{material, {1, 1}, {0, 0}, {kPictureSide, kPictureSide}};
        FrameSendMsg(FrameGetChild(frameId, UiMapPictureChildImage), CtlMsgImgSet, &record, nullptr);
        // Our handle is closed only after the message, since the record carries it to the image.
        HandleCloseSafe(material);
    }
};

}  // namespace

uint32_t UiMapPictureFile(uint32_t map) {
    // Map 0 has a fixed file and never reads its table row. Ids past the table give 0, which Show
    // turns into the solid square.
    if (map == 0) return UiMapPictureMap0File;
    if (map >= ConstMissionCount) return 0;
    return ConstGetMission(map)->picture;
}

// The pointer is kept, not the contents, so the table has to outlive its use.
void UiMapPictureSetOps(const UiMapPictureOps* ops) { g_pictureOps = ops ? ops : &kPictureDefaultOps; }

uint32_t UiMapPictureProc(const FrameMsg* msg, void* arg, void* out) {
    return UiCtlInstanceProc<MapPicture>(msg, arg, out);
}
