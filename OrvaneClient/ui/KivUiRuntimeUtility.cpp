/*
 * Builds UI object trees in code: the manager's root with its camera, canvases and layers, and
 * widgets from a single text up to a window. The widget builders rest on CreatePrefab_UIBase,
 * which places a bare rectangle; larger widgets call smaller ones, then rename and recolour what
 * comes back. Children are created back to front, since later siblings draw over earlier ones.
 * Plain and CreatePrefab_UIBase both put their objects on the one layer that the manager's camera
 * renders.
 */
#include "OrvaneClient/ui/KivUiRuntimeUtility.h"

#include "OrvaneBridge/KivScrollRect.h"
#include "Platform/App/Application.h"
#include "Platform/UI/Effects.h"
#include "Platform/UI/ScrollRect.h"
#include "Platform/Graphics/Camera.h"
#include "Platform/UI/Canvas.h"
#include "Platform/UI/RectTransform.h"
#include "Platform/UI/Widgets.h"

using namespace Platform;

namespace {

// Used both as the objects' layer number and as a bit in the camera's culling mask, where 1 << 5
// is 32. An object on another layer would not be drawn by that camera.
constexpr int kUiLayer = 5;

// Adds no RectTransform, which suits the root and the camera. With an empty parent the object is
// created without one.
Ref<SceneObject> Plain(const char* name, const Ref<SceneObject>& parent) {
    auto object = parent ? SceneObject::Create(name, parent) : SceneObject::Create(name);
    object->layer = kUiLayer;
    return object;
}

// A full-stretch container.
Ref<SceneObject> Container(const char* name, const Ref<SceneObject>& parent) {
    auto object = Plain(name, parent);
    auto rect = object->AddComponent<RectTransform>();
    // Anchors at opposite corners with a zero sizeDelta make the rectangle follow its parent:
    // inside 1280 x 720 it is 1280 x 720, and it resizes with it.
    rect->anchorMin = {0, 0};
    rect->anchorMax = {1, 1};
    rect->pivot = {0.5f, 0.5f};
    rect->anchoredPosition = {0, 0};
    rect->sizeDelta = {0, 0};
    object->transform()->localScale = {1, 1, 1};
    return object;
}

// Layers are only shown while playing; an editor outside play mode keeps them out of view.
void HideWhileEditing(const Ref<SceneObject>& object) {
    // Only ever deactivates. In a built player or in play mode the object is left as it is.
    if (Application::isEditor() && !Application::isPlaying()) object->SetActive(false);
}

// Returns the canvas so the caller can set its sorting order. The canvases share one plane
// distance, so that order decides which is in front.
Ref<Canvas> CameraCanvas(const Ref<SceneObject>& object, const Ref<Camera>& camera, float planeDistance) {
    auto canvas = object->AddComponent<Canvas>();
    canvas->additionalShaderChannels = AdditionalCanvasShaderChannels::TexCoord1 | AdditionalCanvasShaderChannels::Tangent;
    canvas->worldCamera = camera;
    canvas->renderMode = RenderMode::ScreenSpaceCamera;
    canvas->planeDistance = planeDistance;
    return canvas;
}

}  // namespace

// Builds the tree and returns its root; no manager component is attached here. The three main
// canvases stack by sorting order: the back one at -10, KivUICanvas# at the default, the front one
// at 10.
Ref<SceneObject> KivUiRuntimeUtility::CreatePrefab_KivUIManger(bool isOrthographicCamera) {
    // Either distance must stay between the camera's near plane of 0 and far plane of 1000, or the
    // canvases would be clipped away.
    const float planeDistance = isOrthographicCamera ? 50.0f : 100.0f;
    auto root = Plain("KivUIManager", {});

    auto cameraObject = Plain("KivUICamera#", root);
    auto camera = cameraObject->AddComponent<Camera>();
    // Clears depth only, so what cameras of lower depth have drawn stays visible behind the UI;
    // the depth of 98 makes this camera render after them.
    camera->clearFlags = CameraClearFlags::Depth;
    camera->cullingMask = 1 << kUiLayer;
    camera->fieldOfView = 63.25f;
    // Half the visible height, so an orthographic view is 7.2 units tall. The field of view above
    // counts only in perspective mode; both are set so either mode works.
    camera->orthographicSize = 3.6f;
    camera->orthographic = isOrthographicCamera;
    camera->nearClipPlane = 0;
    camera->farClipPlane = 1000;
    camera->depth = 98;
    camera->useOcclusionCulling = false;
    camera->allowHDR = false;
    camera->allowMSAA = false;

    auto back = Container("KivFloatBackUICanvas#", root);
    CameraCanvas(back, camera, planeDistance)->sortingOrder = -10;
    HideWhileEditing(Container("FloatUIBackLayer#", back));

    auto main = Container("KivUICanvas#", root);
    CameraCanvas(main, camera, planeDistance);
    main->AddComponent<GraphicRaycaster>();
    auto scaler = main->AddComponent<CanvasScaler>();
    scaler->uiScaleMode = ScaleMode::ScaleWithScreenSize;
    scaler->referenceResolution = {1280, 720};
    // Expand takes the smaller of the two ratios, so the canvas never gets smaller than the
    // reference. On a 1920 x 1440 screen the ratios are 1.5 and 2; 1.5 is used and the canvas
    // measures 1280 x 960.
    scaler->screenMatchMode = ScreenMatchMode::Expand;

    // First child of the main canvas, so this opaque black lies behind everything else in it.
    Container("KivUIBG#", main)->AddComponent<RawImage>()->color = Color(0, 0, 0, 1);
    auto rt = Container("KivRT#", main);
    rt->AddComponent<RawImage>()->color = Color(1, 1, 1, 0);
    // Starts inactive as well as fully transparent, so it has to be activated and given a visible
    // colour before it shows.
    rt->SetActive(false);

    auto uiBack = Container("UIBackLayer#", main);
    uiBack->AddComponent<Canvas>();
    // A nested canvas is not covered by its parent's raycaster, so it needs its own for its
    // graphics to receive pointer input.
    uiBack->AddComponent<GraphicRaycaster>();
    HideWhileEditing(uiBack);

    auto front = Container("KivFloatFrontUICanvas#", root);
    CameraCanvas(front, camera, planeDistance)->sortingOrder = 10;
    HideWhileEditing(Container("FloatFrontUIBackLayer#", front));

    const char* floatingNames[] = {"FloatingLayer_A#", "FloatingLayer_B#", "FloatingLayer_C#"};
    // All three sort below the -10 of the back canvas, with A furthest back and C nearest.
    const int floatingOrders[] = {-100, -90, -80};
    for (int i = 0; i < 3; ++i) {
        auto floating = Container(floatingNames[i], root);
        auto canvas = floating->AddComponent<Canvas>();
        canvas->overrideSorting = true;
        canvas->sortingOrder = floatingOrders[i];
        canvas->worldCamera = camera;
        canvas->renderMode = RenderMode::ScreenSpaceCamera;
        canvas->planeDistance = planeDistance;
        HideWhileEditing(floating);
    }

    // Created after the background layers so it draws over them, and TopLayer follows MainLayer
    // for the same reason. The stage stays active in the editor, unlike the layers passed to
    // HideWhileEditing.
    auto stage = Container("KivUIStage#", main);
    Container("MainLayer", stage);
    Container("TopLayer", stage);
    HideWhileEditing(Container("FloatingLayer_T#", main));
    return root;
}

// ---- layouts

Ref<Camera> KivUiRuntimeUtility::CreatePrefab_Camera() { return SceneObject::Create("Camera")->AddComponent<Camera>(); }

// Changes the given rect in place to fill its parent and returns the same Ref; an empty Ref comes
// straight back.
Ref<RectTransform> KivUiRuntimeUtility::ResetRectTransform(const Ref<RectTransform>& rect) {
    if (!rect) return rect;
    rect->pivot = {0.5f, 0.5f};
    rect->anchorMin = {0, 0};
    rect->anchorMax = {1, 1};
    rect->sizeDelta = {0, 0};
    rect->owner()->transform()->localPosition = {0, 0, 0};
    rect->anchoredPosition3D({0, 0, 0});  // the anchored place wins, as it is written last
    return rect;
}

// w and h are a sizeDelta, not always the size. Where the anchors coincide they are the real
// measure; where they are apart they are added to the anchored span, so w = 0 with anchors 0 to 1
// is the parent's full width.
Ref<SceneObject> KivUiRuntimeUtility::CreatePrefab_UIBase(const Ref<SceneObject>& parent, float x, float y, float w,
                                                          float h, float anchorsMinX, float anchorsMinY,
                                                          float anchorsMaxX, float anchorsMaxY, float pivotX,
                                                          float pivotY) {
    auto object = parent ? SceneObject::Create("New Game Object", parent) : SceneObject::Create();
    object->layer = kUiLayer;
    auto rect = object->AddComponent<RectTransform>();
    rect->pivot = {pivotX, pivotY};
    rect->anchorMin = {anchorsMinX, anchorsMinY};
    rect->anchorMax = {anchorsMaxX, anchorsMaxY};
    rect->sizeDelta = {w, h};
    object->transform()->localPosition = {x, y, 0};
    rect->anchoredPosition3D({x, y, 0});  // the anchored place wins, as it is written last
    object->transform()->localScale = {1, 1, 1};
    return object;
}

// The argument and parameter lists mirror each other: KIV_ARGS works only inside functions whose
// parameters come from KIV_PARAMS. The order must match CreatePrefab_UIBase, because ten of the
// eleven are floats and a swap would still compile.
#define KIV_ARGS parent, x, y, w, h, anchorsMinX, anchorsMinY, anchorsMaxX, anchorsMaxY, pivotX, pivotY
#define KIV_PARAMS                                                                                            \
    const Ref<SceneObject>&parent, float x, float y, float w, float h, float anchorsMinX, float anchorsMinY, \
        float anchorsMaxX, float anchorsMaxY, float pivotX, float pivotY

Ref<Text> KivUiRuntimeUtility::CreatePrefab_Text(KIV_PARAMS) {
    auto object = CreatePrefab_UIBase(KIV_ARGS);
    object->name = "Text";
    return object->AddComponent<Text>();
}

Ref<Image> KivUiRuntimeUtility::CreatePrefab_Image(KIV_PARAMS) {
    auto object = CreatePrefab_UIBase(KIV_ARGS);
    object->name = "Image";
    auto image = object->AddComponent<Image>();
    // Translucent white is the default look; builders that need another colour overwrite it after
    // the call.
    image->color = Color(1, 1, 1, 0.65f);
    return image;
}

Ref<Button> KivUiRuntimeUtility::CreatePrefab_Button(KIV_PARAMS) {
    auto image = CreatePrefab_Image(KIV_ARGS);
    auto object = image->gameObject();
    object->name = "Button";
    auto button = object->AddComponent<Button>();
    // The button tints its target graphic on state changes, so it is tied to the image on its own
    // object.
    button->targetGraphic = image;
    return button;
}

namespace {
// The scroll view's look: a dark image, masked without showing the mask's own graphic.
void ScrollLook(const Ref<SceneObject>& object) {
    // A Mask takes its shape from a graphic on the same object. Without this Image the children
    // would not be clipped, even though the image itself is not drawn.
    object->AddComponent<Image>()->color = Color(0.207f, 0.207f, 0.207f, 1);
    object->AddComponent<Mask>()->showMaskGraphic = false;
}
}  // namespace

// The content is left unset, so nothing scrolls until the caller assigns it.
Ref<ScrollRect> KivUiRuntimeUtility::CreatePrefab_ScrollRect(KIV_PARAMS) {
    auto object = CreatePrefab_UIBase(KIV_ARGS);
    ScrollLook(object);
    return object->AddComponent<ScrollRect>();
}

Ref<KivScrollRect> KivUiRuntimeUtility::CreatePrefab_KivScrollRect(KIV_PARAMS) {
    auto object = CreatePrefab_UIBase(KIV_ARGS);
    ScrollLook(object);
    return object->AddComponent<KivScrollRect>();
}

Ref<SceneObject> KivUiRuntimeUtility::CreatePrefab_ImageMapping(KIV_PARAMS) {
    auto image = CreatePrefab_Image(KIV_ARGS);
    // Opaque white leaves a sprite's own colours unchanged when it is assigned.
    image->color = Color(1, 1, 1, 1);
    auto object = image->gameObject();
    object->name = "ImageMapping";
    return object;
}

Ref<SceneObject> KivUiRuntimeUtility::CreatePrefab_NumFollow(KIV_PARAMS) {
    auto text = CreatePrefab_Text(KIV_ARGS);
    text->SetText("0");
    text->alignment = TextAnchor::MiddleLeft;
    text->fontSize = 16;
    text->color = Color(1, 1, 1, 1);
    auto object = text->gameObject();
    object->name = "NumFollow";
    return object;
}

namespace {
// The bars' value text: full, centred, best fit, white with a grey outline.
void BarEcho(const Ref<SceneObject>& parent, const char* value) {
    auto text = KivUiRuntimeUtility::CreatePrefab_Text(parent, 0, 0, 0, 0, 0, 0, 1, 1, 0.5f, 0.5f);
    text->gameObject()->name = "ValueEcho#";
    text->SetText(value);
    text->alignment = TextAnchor::MiddleCenter;
    // Best fit picks a size between the 6 and 64 set below, so the text follows the bar's height
    // and width.
    text->resizeTextForBestFit = true;
    text->fontSize = 14;
    text->resizeTextMinSize = 6;
    text->resizeTextMaxSize = 64;
    text->color = Color(1, 1, 1, 1);
    auto outline = text->gameObject()->AddComponent<Outline>();
    outline->effectColor = Color(0.3529f, 0.3529f, 0.3529f, 0.501f);
    outline->effectDistance = {1, -1};
    // Multiplies the outline's alpha by the text's, so both fade together.
    outline->useGraphicAlpha = true;
}

// Covers the parent's full height and its width from minX to maxX. A bar's level is thus held in
// the anchors: maxX = 0.75 in a parent 200 wide gives 150.
Ref<Image> NamedImage(const Ref<SceneObject>& parent, const char* name, float minX, float maxX, float pivotX, const Color& color) {
    auto image = KivUiRuntimeUtility::CreatePrefab_Image(parent, 0, 0, 0, 0, minX, 0, maxX, 1, pivotX, 0.5f);
    image->gameObject()->name = name;
    image->color = color;
    return image;
}
}  // namespace

Ref<SceneObject> KivUiRuntimeUtility::CreatePrefab_BloodBar(KIV_PARAMS) {
    auto image = CreatePrefab_Image(KIV_ARGS);
    image->color = Color(0.3294f, 0.3294f, 0.3294f, 1);
    auto object = image->gameObject();
    object->name = "BloodBar";
    // Red first, green over it: on a bar 200 wide red reaches 180 and green 150, so a red strip of
    // 30 shows past the green. The pivot at the left edge makes resizing grow to the right.
    NamedImage(object, "MColorL#", 0, 0.9f, 0, Color(0.588f, 0, 0, 1));
    NamedImage(object, "TColorL#", 0, 0.75f, 0, Color(0.1921f, 0.7882f, 0.36862f, 1));
    BarEcho(object, "100 / 100");
    return object;
}

// The outer object has no graphic of its own; the background carries the fill area, the text and
// the point, so all of them move and scale with it.
Ref<SceneObject> KivUiRuntimeUtility::CreatePrefab_ProgressBar(KIV_PARAMS) {
    auto object = CreatePrefab_UIBase(KIV_ARGS);
    object->name = "ProgressBar";
    auto bg = NamedImage(object, "pgb_bg#", 0, 1, 0.5f, Color(0.36862f, 0.36862f, 0.36862f, 1))->gameObject();
    auto area = Container("pgb_fillArea#", bg);
    NamedImage(area, "pgb_fill#", 0, 0.75f, 0.5f, Color(1, 0.51f, 0.51f, 1));
    BarEcho(bg, "0");
    // Both horizontal anchors are 0 and both vertical ones 0.5, which centres the 64 x 64 point on
    // the left edge at mid height. Created last, it draws over fill and text.
    auto point = CreatePrefab_Image(bg, 0, 0, 64, 64, 0, 0.5f, 0, 0.5f, 0.5f, 0.5f);
    point->gameObject()->name = "pgb_point#";
    point->color = Color(0.4549f, 0.9125f, 0.9125f, 0.3921f);
    return object;
}

Ref<SceneObject> KivUiRuntimeUtility::CreatePrefab_TipBox(KIV_PARAMS) {
    auto object = CreatePrefab_UIBase(KIV_ARGS);
    object->name = "TipBox";
    // Coinciding anchors give the box a fixed 110 x 35, placed from the parent's lower left corner
    // whatever size the parent has.
    auto bg = CreatePrefab_Image(object, -20, 15, 110, 35, 0, 0, 0, 0, 0, 0);
    bg->gameObject()->name = "bg#";
    bg->color = Color(0, 0, 0, 0.545f);
    auto echo = CreatePrefab_Text(bg->gameObject(), 5, 5, 0, 0, 0, 0, 0, 0, 0, 0);
    echo->gameObject()->name = "echo#";
    echo->SetText("tip message");
    echo->fontSize = 18;
    echo->color = Color(1, 1, 1, 1);
    auto outline = echo->gameObject()->AddComponent<Outline>();
    outline->effectColor = Color(0, 0, 0, 0.6274f);
    outline->effectDistance = {1, -1};
    outline->useGraphicAlpha = true;
    // The text starts with zero size and gets its real size from this fitter. Its pivot is the
    // lower left corner, so longer messages extend right and up; the background does not grow with
    // them.
    auto fitter = echo->gameObject()->AddComponent<ContentSizeFitter>();
    fitter->horizontalFit = FitMode::PreferredSize;
    fitter->verticalFit = FitMode::PreferredSize;
    return object;
}

Ref<SceneObject> KivUiRuntimeUtility::CreatePrefab_ListItem(KIV_PARAMS) {
    auto button = CreatePrefab_Button(KIV_ARGS);
    ColorBlock colors;
    // The tint multiplies the image's colour, so the normal state is black at 1 * 0.65 alpha.
    // Highlighted equals normal, so hovering changes nothing, and selected has zero alpha, which
    // hides the background.
    colors.normalColor = Color(0, 0, 0, 1);
    colors.highlightedColor = Color(0, 0, 0, 1);
    colors.pressedColor = Color(0.57f, 0.3882f, 0.1176f, 1);
    colors.selectedColor = Color(0, 0, 0, 0);
    colors.disabledColor = Color(0.7844f, 0.7844f, 0.7844f, 0.5f);
    colors.colorMultiplier = 1;
    colors.fadeDuration = 0;
    button->colors = colors;
    auto object = button->gameObject();
    object->name = "ListItem";
    // The label takes the middle 80% of the width and 40% of the height: 160 x 20 in an item of
    // 200 x 50.
    auto text = CreatePrefab_Text(object, 0, 0, 0, 0, 0.1f, 0.3f, 0.9f, 0.7f, 0.5f, 0.5f);
    text->SetText("0");
    text->fontSize = 14;
    text->color = Color(1, 1, 1, 1);
    return object;
}

Ref<SceneObject> KivUiRuntimeUtility::CreatePrefab_ScrollList(KIV_PARAMS) {
    auto scroll = CreatePrefab_KivScrollRect(KIV_ARGS);
    auto object = scroll->gameObject();
    object->name = "ScrollList";
    // Pinned to the top edge with its pivot there, so a change of height extends the panel
    // downwards and leaves the first rows in place.
    auto panel = CreatePrefab_UIBase(object, 0, 0, 0, 225, 0, 1, 1, 1, 0, 1);
    panel->name = "Panel#";
    scroll->content = panel->GetComponent<RectTransform>();
    scroll->horizontal = false;
    scroll->vertical = true;
    // With the pivot at the top, y = -25 and a height of 50 put the item from 25 to 75 below the
    // panel's top.
    auto item = CreatePrefab_ListItem(panel, 0, -25, 0, 50, 0, 1, 1, 1, 0, 1);
    item->name = "ListItem[CreatePrefabOrDontDelete]";
    return object;
}

Ref<SceneObject> KivUiRuntimeUtility::CreatePrefab_GridPanelItem(KIV_PARAMS) {
    auto image = CreatePrefab_Image(KIV_ARGS);
    image->color = Color(0.698f, 0.698f, 0.698f, 1);
    auto object = image->gameObject();
    object->name = "GridViewItem";
    auto text = CreatePrefab_Text(object, 0, 0, 0, 0, 0, 0, 1, 1, 0.5f, 0.5f);
    text->SetText("没有导入数据");
    text->alignment = TextAnchor::MiddleCenter;
    text->fontSize = 13;
    text->color = Color(0.196f, 0.196f, 0.196f, 1);
    return object;
}

Ref<SceneObject> KivUiRuntimeUtility::CreatePrefab_GridPanel(KIV_PARAMS) {
    auto image = CreatePrefab_Image(KIV_ARGS);
    image->color = Color(0, 0.6274f, 1, 0.84f);
    auto object = image->gameObject();
    object->name = "GridView";
    object->AddComponent<Mask>()->showMaskGraphic = false;
    // Anchors and pivot all sit in the upper left corner and the size is zero, so the panel is
    // just an origin from which items are placed right and down.
    auto panel = CreatePrefab_UIBase(object, 0, 0, 0, 0, 0, 1, 0, 1, 0, 1);
    panel->name = "Panel#";
    // The pivot is the centre here, so (25, -25) with a size of 50 x 50 lies flush in the corner,
    // covering 0 to 50 both ways.
    auto item = CreatePrefab_GridPanelItem(panel, 25, -25, 50, 50, 0, 1, 0, 1, 0.5f, 0.5f);
    item->name = "GridViewItem[CreatePrefabOrDontDelete]";
    return object;
}

Ref<SceneObject> KivUiRuntimeUtility::CreatePrefab_ComboBox(KIV_PARAMS) {
    auto object = CreatePrefab_UIBase(KIV_ARGS);
    object->name = "ComboBox";
    auto background = CreatePrefab_Image(object, 0, 0, 0, 0, 0, 0, 1, 1, 0.5f, 1);
    background->gameObject()->name = "Background#";
    background->color = Color(0.447f, 0.447f, 0.447f, 0.8862f);
    CreatePrefab_UIBase(object, 0, 0, 0, 0, 0, 0, 1, 1, 0.5f, 1)->name = "SelectItemPos#";
    // Anchored to the bottom edge with the pivot at the top, so it hangs below the box and reaches
    // 50 down.
    auto listBackground = CreatePrefab_Image(object, 0, 0, 0, 50, 0, 0, 1, 0, 0.5f, 1);
    listBackground->gameObject()->name = "ScrollListBackground#";
    listBackground->color = Color(1, 1, 1, 1);
    // Covers the whole box above the background and item position, so it is what receives clicks
    // there. With no transition, its look does not react to them.
    auto button = CreatePrefab_Button(object, 0, 0, 0, 0, 0, 0, 1, 1, 0.5f, 0.5f);
    button->gameObject()->name = "InteractiveBtn#";
    button->interactable = true;
    button->transition = Selectable::Transition::None;
    // Hangs from the bottom edge like its background, but 100 tall. Being the last child, it draws
    // over the rest of the box.
    CreatePrefab_ScrollList(object, 0, 0, 0, 100, 0, 0, 1, 0, 0.5f, 1)->name = "ScrollList#";
    return object;
}

#undef KIV_ARGS
#undef KIV_PARAMS

// Fills its parent and keeps the default translucent white of CreatePrefab_Image. Only the visuals
// are made; a KivPage component has to be added by the caller.
Ref<SceneObject> KivUiRuntimeUtility::CreatePrefab_KivPage(const Ref<SceneObject>& parent) {
    auto object = CreatePrefab_Image(parent, 0, 0, 0, 0, 0, 0, 1, 1, 0.5f, 0.5f)->gameObject();
    object->name = "KivPage";
    return object;
}

// The outer image darkens the whole parent while the real window is a 640 x 480 child in its
// centre.
Ref<SceneObject> KivUiRuntimeUtility::CreatePrefab_KivWindow(const Ref<SceneObject>& parent) {
    auto mask = CreatePrefab_Image(parent, 0, 0, 0, 0, 0, 0, 1, 1, 0.5f, 0.5f);
    mask->color = Color(0, 0, 0, 0.75f);
    auto object = mask->gameObject();
    object->name = "KivWindow";
    auto window = CreatePrefab_Image(object, 0, 0, 640, 480, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f)->gameObject();
    window->name = "Window#";
    // Sits on the inner window, so fading the group leaves the dark backdrop unaffected.
    window->AddComponent<CanvasGroup>();
    // Centred on the window's upper right corner, so half of its 64 units, 32, stick out on each
    // side.
    auto close = CreatePrefab_Button(window, 0, 0, 64, 64, 1, 1, 1, 1, 0.5f, 0.5f)->gameObject();
    close->name = "closeBtn";
    auto text = CreatePrefab_Text(close, 0, 0, 0, 0, 0, 0, 1, 1, 0.5f, 0.5f);
    text->fontSize = 16;
    text->alignment = TextAnchor::MiddleCenter;
    text->color = Color(0, 0, 0, 1);
    text->SetText("Close..");
    auto outline = text->gameObject()->AddComponent<Outline>();
    outline->effectColor = Color(1, 1, 1, 0.45f);
    outline->effectDistance = {1, -1};
    // The outline keeps its own 0.45 alpha whatever the text's alpha is, unlike the outlines of
    // the bars and the tip box.
    outline->useGraphicAlpha = false;
    return object;
}
