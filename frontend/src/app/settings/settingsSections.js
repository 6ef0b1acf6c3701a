// What the settings dialog offers: its sections and one row per preference, each row saying where its value
// lives (the autostart entry, this page's local settings, the host's settings document) and how a change is
// written there.

import { localStore } from '../../store/localSettings.js';

const localSwitch = (member) => ({
  get: () => Boolean(localStore.settings[member]),
  apply: (on) => {
    localStore.settings[member] = on;
    localStore.saveSettings();
  },
});

const desktopPatch = (member, value) => ({ desktop: { [member]: value } });

export const SETTINGS_SECTIONS = Object.freeze([
  {
    id: 'general',
    label: '通用',
    title: '通用',
    blurb: '应用行为、显示习惯与开机启动。',
    rows: [
      {
        id: 'general.autostart',
        kind: 'autostart',
        label: '开机自启',
        description:
          '开机并登录桌面会话后自动启动桌面层（--desktop），直接进入桌面格子模式，不弹主窗口。读取的是真实的 XDG 自启动项（autostart 文件夹中的 Kelo.desktop）。',
      },
      {
        id: 'display.showHidden',
        kind: 'local-switch',
        label: '显示隐藏项',
        description: '在文件列表中显示隐藏文件和系统隐藏项，相当于文件管理器的「显示隐藏文件」（名称以“.”开头的项目）。',
        ...localSwitch('showHidden'),
      },
      {
        id: 'display.colorFilter',
        kind: 'local-switch',
        label: '按类型着色文件名',
        description: '按文件类型给列表中的文件名着色，便于快速区分图片、文档、压缩包等。',
        ...localSwitch('colorFilter'),
      },
    ],
  },
  {
    id: 'desktop',
    label: '桌面',
    title: '桌面',
    blurb: '桌面层、桌面图标与格子相关的行为。',
    rows: [
      {
        id: 'desktop.takeover',
        kind: 'switch',
        label: '接管桌面图标',
        description:
          '开启后，Kelo 用桌面层绘制全部桌面图标（桌面网格里的，以及网格之外的快捷方式、文件和文件夹、回收站和此电脑），桌面原有的图标在这期间隐藏；关闭桌面层或退出 Kelo 即恢复。关闭此开关后不再打开桌面层，桌面保持原有样子，桌面网格暂时不可见。',
        get: (settings) => settings.desktop.takeover,
        patch: (on) => desktopPatch('takeover', on),
        onChange: (on, callbacks) => callbacks.onTakeoverChange?.(on),
      },
      {
        id: 'desktop.iconSize',
        kind: 'select',
        label: '散落图标尺寸',
        description:
          '网格之外的桌面图标用多大显示。默认跟随桌面自身的图标大小设置；也可以在这里固定成大 / 中等 / 小图标。改变尺寸只影响显示大小，不移动图标位置。',
        options: [
          { value: 'auto', label: '跟随桌面自身设置' },
          { value: 'large', label: '大图标' },
          { value: 'medium', label: '中等图标' },
          { value: 'small', label: '小图标' },
        ],
        get: (settings) => settings.desktop.iconSize,
        patch: (value) => desktopPatch('iconSize', value),
      },
      {
        id: 'desktop.sortBy',
        kind: 'select',
        label: '散落图标排列',
        description:
          '手动摆放：保持你现在放的位置（默认）。选按名称 / 修改时间 / 类型 / 大小后，不属于任何网格的桌面图标会按该顺序重新排成列；回收站、此电脑等系统图标留在原位。',
        options: [
          { value: 'none', label: '手动摆放' },
          { value: 'name', label: '按名称' },
          { value: 'modified', label: '按修改时间' },
          { value: 'type', label: '按类型' },
          { value: 'size', label: '按大小' },
        ],
        get: (settings) => settings.desktop.sortBy,
        patch: (value) => desktopPatch('sortBy', value),
      },
      {
        id: 'desktop.autoArrange',
        kind: 'switch',
        label: '自动排列散落图标',
        description:
          '开启后，网格之外的桌面图标会立刻按列排好；拖动图标松手时自动吸附到最近的空格，和桌面自身的「自动排列图标」一致。回收站、此电脑等系统图标留在原位。',
        get: (settings) => settings.desktop.autoArrange,
        patch: (on) => desktopPatch('autoArrange', on),
      },
      {
        id: 'desktop.sortDescending',
        kind: 'select',
        label: '排序方向',
        description: '按名称 / 修改时间 / 类型 / 大小排列时用递增还是递减。「手动摆放」不受影响。',
        options: [
          { value: 'asc', label: '递增' },
          { value: 'desc', label: '递减' },
        ],
        get: (settings) => (settings.desktop.sortDescending ? 'desc' : 'asc'),
        patch: (value) => desktopPatch('sortDescending', value === 'desc'),
      },
      {
        id: 'desktop.recoverTiles',
        kind: 'action',
        label: '恢复屏幕外的桌面格子',
        description:
          '显示器数量、分辨率或排列变化后，可能有些桌面格子落在当前屏幕之外。点右边的按钮，只把完全在屏外的格子放回当前屏幕内的空位；屏内的格子保持不动。每套显示配置的布局会分别记住，切回原配置时自动恢复。',
        buttonText: '移回当前屏幕',
      },
    ],
  },
  {
    id: 'about',
    label: '关于',
    title: '关于 Kelo',
    blurb: '版本、更新与第三方组件说明。',
    rows: [],
  },
]);
